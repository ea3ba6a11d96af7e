/* A stand-in for the NVIDIA driver library (libcuda.so.1), built only for the
 * tests. It keeps "device" memory in host memory, runs our two kernels on the
 * host by their entry names, logs every call and fails the calls it is told
 * to fail. Nothing of it ships with the module.
 *
 * Environment (read at every call):
 *   CUDA_STUB_LOG      file that receives one line per call, appended
 *   CUDA_STUB_FAIL     comma-separated entry names to fail: "name" fails every
 *                      call, "name:n" only the n-th (1-based) call
 *   CUDA_STUB_DEVICES  device count (default 1)
 *
 * Built three ways: complete; without the optional entry points
 * (STUB_WITHOUT_OPTIONAL); and lacking a required one (STUB_INCOMPLETE).
 *
 * Log lines: the entry name, its arguments (handles as ctx1, mod1, d1, ...),
 * then "= code". Device buffers are numbered in allocation order. */
#include <math.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* INJECTED is returned only for calls failed on request through CUDA_STUB_FAIL, so tests can tell
   those apart from the checked errors. */
typedef int CUresult;
typedef uint64_t CUdeviceptr;

enum {
  OK = 0,
  INVALID_VALUE = 1,
  OUT_OF_MEMORY = 2,
  NOT_INITIALIZED = 3,
  INVALID_DEVICE = 101,
  INVALID_IMAGE = 200,
  INVALID_CONTEXT = 201,
  INVALID_HANDLE = 400,
  NOT_FOUND = 500,
  ILLEGAL_ADDRESS = 700,
  INJECTED = 999,
};

/* Fixed table sizes: a create or load past them returns OUT_OF_MEMORY, and a call name past
   MAX_COUNTED is no longer counted. */
#define MAX_BUFFERS 4096
#define MAX_MODULES 1024
#define MAX_FUNCTIONS 1024
#define MAX_CONTEXTS 16
#define MAX_COUNTED 32

/* A buffer's host address doubles as its device pointer. live is cleared on free and the slot can
   be reused. id is the log number d<id>, while handles for modules and functions are slot + 1. */
struct buffer { unsigned char* host; size_t bytes; int id; int live; };
struct module { char* text; int id; int live; };
/* module holds a 1-based module handle, and 0 marks a slot never used. */
struct function { int module; char name[64]; };  /* module index */
struct context { int id; };

/* One mutex guards every table and counter. current is per thread, so each thread has its own
   current context, as the driver API does. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int initialised;
static struct buffer buffers[MAX_BUFFERS];
static int buffer_count, next_buffer_id = 1;
static struct module modules[MAX_MODULES];
static int module_count, next_module_id = 1;
static struct function functions[MAX_FUNCTIONS];
static int function_count;
static struct context contexts[MAX_CONTEXTS];
static int context_count;
static __thread struct context* current;
/* Per-name call counters used by "name:n" failure requests, cleared by cuda_stub_reset. */
static struct { char name[48]; int calls; } counted[MAX_COUNTED];

/* ---- logging and injected failures -------------------------------------- */

static void log_line(const char* fmt, ...) {
  /* The file is reopened for each line so the variable can change between calls. There is no log
     when it is unset or empty. */
  const char* path = getenv("CUDA_STUB_LOG");
  if (!path || !*path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  va_list args;
  va_start(args, fmt);
  vfprintf(f, fmt, args);
  va_end(args);
  fputc('\n', f);
  fclose(f);
}

/* The first empty slot met is claimed for the name, so names take slots in the order of their
   first call. It returns the new count starting at 1, or 0 once every slot holds another name. */
static int count_call(const char* name) {
  for (int i = 0; i < MAX_COUNTED; ++i) {
    if (counted[i].name[0] == 0) snprintf(counted[i].name, sizeof counted[i].name, "%s", name);
    if (strcmp(counted[i].name, name) == 0) return ++counted[i].calls;
  }
  return 0;
}

/* Whether this call of `name` (its `call`-th) is to fail. */
static int injected(const char* name, int call) {
  /* Walks the comma-separated items. An item matches if it is exactly the name (every call fails)
     or the name, ':' and a number equal to call. With "cuMemAlloc_v2:2,cuInit", the second
     allocation and every cuInit fail. An item such as cuInitX is rejected, because its character
     after the prefix is neither the end nor ':'. */
  const char* request = getenv("CUDA_STUB_FAIL");
  size_t len = strlen(name);
  while (request && *request) {
    const char* end = strchr(request, ',');
    size_t item = end ? (size_t)(end - request) : strlen(request);
    if (item >= len && strncmp(request, name, len) == 0) {
      if (item == len) return 1;
      if (request[len] == ':' && atoi(request + len + 1) == call) return 1;
    }
    request = end ? end + 1 : NULL;
  }
  return 0;
}

/* Counts the call and answers whether it fails by request. */
static int fails(const char* name) { return injected(name, count_call(name)); }

/* Clears the call counts and restarts the handle numbering (tests that run
 * several sequences in one process call it between them). */
void cuda_stub_reset(void) {
  /* Buffers, modules and context slots are left as they are, so live counts carry across resets;
     only the counts and the buffer and module numbering restart. */
  pthread_mutex_lock(&lock);
  memset(counted, 0, sizeof counted);
  next_buffer_id = 1;
  next_module_id = 1;
  pthread_mutex_unlock(&lock);
}

/* Live device buffers and loaded modules: what a sequence left behind. */
int cuda_stub_live_buffers(void) {
  int n = 0;
  pthread_mutex_lock(&lock);
  for (int i = 0; i < buffer_count; ++i) n += buffers[i].live;
  pthread_mutex_unlock(&lock);
  return n;
}

int cuda_stub_live_modules(void) {
  int n = 0;
  pthread_mutex_lock(&lock);
  for (int i = 0; i < module_count; ++i) n += modules[i].live;
  pthread_mutex_unlock(&lock);
  return n;
}

/* ---- lookups (under the lock) -------------------------------------------- */

static struct buffer* find_buffer(CUdeviceptr address) {
  /* Only an exact base address matches, so free and the d<id> of the log need the start of a
     buffer. */
  for (int i = 0; i < buffer_count; ++i)
    if (buffers[i].live && (CUdeviceptr)(uintptr_t)buffers[i].host == address) return &buffers[i];
  return NULL;
}

/* The host bytes behind [address, address + bytes) of one live buffer. */
static unsigned char* device_span(CUdeviceptr address, uint64_t bytes) {
  /* Accepts a range lying wholly in one live buffer, including a zero-length span at its end.
     address - base is checked against the size before bytes is compared with what is left, so the
     subtraction can't wrap. For a 16-byte buffer, base + 12 with 4 bytes passes; with 8 bytes it
     fails. */
  for (int i = 0; i < buffer_count; ++i) {
    struct buffer* b = &buffers[i];
    CUdeviceptr base = (CUdeviceptr)(uintptr_t)b->host;
    if (b->live && address >= base && address - base <= b->bytes && bytes <= b->bytes - (address - base))
      return b->host + (address - base);
  }
  return NULL;
}

/* 0, logged as d0, for any address that is not the start of a live buffer. */
static int buffer_id(CUdeviceptr address) {
  struct buffer* b = find_buffer(address);
  return b ? b->id : 0;
}

/* A free slot in a table whose entries die: a dead one, else the next. */
#define FREE_SLOT(table, count, max, dead)                   \
  ({                                                         \
    int slot_ = -1;                                          \
    for (int i_ = 0; i_ < (count) && slot_ < 0; ++i_)        \
      if (dead(&(table)[i_])) slot_ = i_;                    \
    if (slot_ < 0 && (count) < (max)) slot_ = (count)++;     \
    slot_;                                                   \
  })

/* Dead-slot tests for FREE_SLOT, which takes the lowest dead slot, else appends by raising the
   count, else yields -1. A function slot dies when empty or when its module is unloaded, so
   unloading frees its function handles for reuse. */
static int buffer_dead(const struct buffer* b) { return !b->live; }
static int module_dead(const struct module* m) { return !m->live; }
static int function_dead(const struct function* f) { return !f->module || !modules[f->module - 1].live; }

/* The common preconditions of calls that need a current context. */
static CUresult need_context(void) {
  /* A missing cuInit is reported before a missing context. */
  if (!initialised) return NOT_INITIALIZED;
  if (!current) return INVALID_CONTEXT;
  return OK;
}

/* ---- entry points --------------------------------------------------------- */

CUresult cuInit(unsigned int flags) {
  pthread_mutex_lock(&lock);
  /* flags must be 0. Only success sets initialised, and nothing clears it again. */
  CUresult r = fails("cuInit") ? INJECTED : flags != 0 ? INVALID_VALUE : OK;
  if (r == OK) initialised = 1;
  log_line("cuInit %u = %d", flags, r);
  pthread_mutex_unlock(&lock);
  return r;
}

static int device_count(void) {
  const char* text = getenv("CUDA_STUB_DEVICES");
  /* With the variable unset or empty there is one device. Text that atoi can't read gives 0
     devices, so every device check then fails. */
  return text && *text ? atoi(text) : 1;
}

CUresult cuDeviceGetCount(int* count) {
  pthread_mutex_lock(&lock);
  CUresult r = fails("cuDeviceGetCount") ? INJECTED : !initialised ? NOT_INITIALIZED : OK;
  if (r == OK) *count = device_count();
  log_line("cuDeviceGetCount = %d", r);
  pthread_mutex_unlock(&lock);
  return r;
}

CUresult cuDeviceGet(int* device, int ordinal) {
  pthread_mutex_lock(&lock);
  /* The ordinal is checked against the device count read from the environment at this call. */
  CUresult r = fails("cuDeviceGet")               ? INJECTED
               : !initialised                     ? NOT_INITIALIZED
               : ordinal < 0 || ordinal >= device_count() ? INVALID_DEVICE
                                                  : OK;
  if (r == OK) *device = ordinal;
  log_line("cuDeviceGet %d = %d", ordinal, r);
  pthread_mutex_unlock(&lock);
  return r;
}

CUresult cuCtxCreate_v2(struct context** out, unsigned int flags, int device) {
  pthread_mutex_lock(&lock);
  /* Context slots are taken in creation order and destroy doesn't give them back, so the
     seventeenth create in one process returns OUT_OF_MEMORY. */
  CUresult r = fails("cuCtxCreate_v2")             ? INJECTED
               : !initialised                      ? NOT_INITIALIZED
               : device < 0 || device >= device_count() ? INVALID_DEVICE
               : context_count == MAX_CONTEXTS     ? OUT_OF_MEMORY
                                                   : OK;
  if (r == OK) {
    struct context* c = &contexts[context_count];
    c->id = ++context_count;
    /* A new context becomes current for the calling thread. */
    current = c;
    *out = c;
  }
  log_line("cuCtxCreate_v2 %u %d = %d", flags, device, r);
  pthread_mutex_unlock(&lock);
  return r;
}

CUresult cuCtxDestroy_v2(struct context* c) {
  pthread_mutex_lock(&lock);
  /* Destroy is neither counted nor failable and always returns OK. It clears current only when c
     is this thread's current context. */
  log_line("cuCtxDestroy_v2 ctx%d = %d", c ? c->id : 0, OK);
  if (current == c) current = NULL;
  pthread_mutex_unlock(&lock);
  return OK;
}

#ifndef STUB_WITHOUT_OPTIONAL
CUresult cuCtxSetCurrent(struct context* c) {
  pthread_mutex_lock(&lock);
  /* Any pointer is taken as given, and NULL leaves the thread with no current context. */
  CUresult r = fails("cuCtxSetCurrent") ? INJECTED : !initialised ? NOT_INITIALIZED : OK;
  if (r == OK) current = c;
  log_line("cuCtxSetCurrent ctx%d = %d", c ? c->id : 0, r);
  pthread_mutex_unlock(&lock);
  return r;
}
#endif

CUresult cuModuleLoadData(intptr_t* out, const void* image) {
  pthread_mutex_lock(&lock);
  CUresult r = fails("cuModuleLoadData") ? INJECTED : need_context();
  /* The image must be NUL-terminated text containing both ".version" and ".entry"; anything else
     is INVALID_IMAGE. */
  if (r == OK && (!image || !strstr((const char*)image, ".version") || !strstr((const char*)image, ".entry")))
    r = INVALID_IMAGE;
  int slot = r == OK ? FREE_SLOT(modules, module_count, MAX_MODULES, module_dead) : -1;
  if (r == OK && slot < 0) r = OUT_OF_MEMORY;
  int id = 0;
  if (r == OK) {
    struct module* m = &modules[slot];
    /* The text is copied for later entry lookups. The handle returned is slot + 1, and id is only
       the mod<id> number of the log. */
    m->text = strdup((const char*)image);
    m->id = id = next_module_id++;
    m->live = 1;
    *out = slot + 1;  /* handles are 1-based indices */
  }
  log_line("cuModuleLoadData mod%d = %d", id, r);
  pthread_mutex_unlock(&lock);
  return r;
}

#ifndef STUB_WITHOUT_OPTIONAL
CUresult cuModuleUnload(intptr_t handle) {
  pthread_mutex_lock(&lock);
  /* The handle is range-checked before use. A handle whose slot was reused refers to whatever
     module now sits there. */
  struct module* m = handle >= 1 && handle <= module_count ? &modules[handle - 1] : NULL;
  CUresult r = fails("cuModuleUnload") ? INJECTED : need_context();
  if (r == OK && (!m || !m->live)) r = INVALID_HANDLE;
  if (r == OK) {
    m->live = 0;
    /* Functions taken from this module become dead, so a later launch through them returns
       INVALID_HANDLE. */
    free(m->text);
    m->text = NULL;
  }
  log_line("cuModuleUnload mod%d = %d", m ? m->id : 0, r);
  pthread_mutex_unlock(&lock);
  return r;
}
#endif

/* Whether the PTX text declares an entry of exactly this name. */
static int declares_entry(const char* text, const char* name) {
  /* Checks each ".entry", skips spaces and tabs after it, and accepts the name only when '(', a
     space or a newline follows. ".entry add_f32(" matches add_f32, while ".entry add_f32x(" does
     not. */
  size_t len = strlen(name);
  for (const char* p = strstr(text, ".entry"); p; p = strstr(p + 1, ".entry")) {
    const char* q = p + 6;
    while (*q == ' ' || *q == '\t') ++q;
    if (strncmp(q, name, len) == 0 && (q[len] == '(' || q[len] == ' ' || q[len] == '\n')) return 1;
  }
  return 0;
}

CUresult cuModuleGetFunction(intptr_t* out, intptr_t handle, const char* name) {
  pthread_mutex_lock(&lock);
  struct module* m = handle >= 1 && handle <= module_count ? &modules[handle - 1] : NULL;
  CUresult r = fails("cuModuleGetFunction") ? INJECTED : need_context();
  if (r == OK && (!m || !m->live)) r = INVALID_HANDLE;
  /* The name must fit the 64-byte field with its NUL, so at most 63 characters, and must be
     declared by the module's text. */
  if (r == OK && (!name || strlen(name) >= sizeof functions[0].name || !declares_entry(m->text, name)))
    r = NOT_FOUND;
  int slot = r == OK ? FREE_SLOT(functions, function_count, MAX_FUNCTIONS, function_dead) : -1;
  if (r == OK && slot < 0) r = OUT_OF_MEMORY;
  if (r == OK) {
    /* The function stores its module handle, and launch checks that module is still live. */
    functions[slot].module = (int)handle;
    snprintf(functions[slot].name, sizeof functions[0].name, "%s", name);
    *out = slot + 1;
  }
  log_line("cuModuleGetFunction mod%d %s = %d", m ? m->id : 0, name ? name : "", r);
  pthread_mutex_unlock(&lock);
  return r;
}

CUresult cuMemAlloc_v2(CUdeviceptr* out, size_t bytes) {
  pthread_mutex_lock(&lock);
  CUresult r = fails("cuMemAlloc_v2") ? INJECTED : need_context();
  /* A zero-byte allocation is refused. */
  if (r == OK && bytes == 0) r = INVALID_VALUE;  /* as the real driver */
  unsigned char* host = NULL;
  int slot = r == OK ? FREE_SLOT(buffers, buffer_count, MAX_BUFFERS, buffer_dead) : -1;
  if (r == OK && (slot < 0 || !(host = malloc(bytes)))) r = OUT_OF_MEMORY;
  int id = 0;
  if (r == OK) {
    /* Starting from a fixed filler makes results read from memory that was never written or set
       stand out. */
    memset(host, 0xA5, bytes);  /* device memory starts as garbage */
    struct buffer* b = &buffers[slot];
    b->host = host;
    b->bytes = bytes;
    b->id = id = next_buffer_id++;
    b->live = 1;
    *out = (CUdeviceptr)(uintptr_t)host;
  }
  /* A failed allocation has no id and logs "-" in its place. */
  if (id) log_line("cuMemAlloc_v2 d%d %zu = %d", id, bytes, r);
  else log_line("cuMemAlloc_v2 - %zu = %d", bytes, r);
  pthread_mutex_unlock(&lock);
  return r;
}

CUresult cuMemFree_v2(CUdeviceptr address) {
  pthread_mutex_lock(&lock);
  /* The buffer is looked up before the failure checks, so even a refused free logs its d<id>. A
     buffer left live by a refused free stays counted as live. */
  struct buffer* b = find_buffer(address);
  CUresult r = fails("cuMemFree_v2") ? INJECTED : need_context();
  if (r == OK && !b) r = INVALID_VALUE;
  if (r == OK) {
    free(b->host);
    b->live = 0;
  }
  log_line("cuMemFree_v2 d%d = %d", b ? b->id : 0, r);
  pthread_mutex_unlock(&lock);
  return r;
}

/* One copy between host memory and a device buffer, either way. */
static CUresult copy(const char* name, CUdeviceptr device, void* host, size_t bytes, int to_device) {
  pthread_mutex_lock(&lock);
  CUresult r = fails(name) ? INJECTED : need_context();
  unsigned char* span = r == OK ? device_span(device, bytes) : NULL;
  if (r == OK && (!span || !host)) r = INVALID_VALUE;
  if (r == OK) to_device ? memcpy(span, host, bytes) : memcpy(host, span, bytes);
  log_line("%s d%d %zu = %d", name, buffer_id(device), bytes, r);
  pthread_mutex_unlock(&lock);
  return r;
}

CUresult cuMemcpyHtoD_v2(CUdeviceptr destination, const void* source, size_t bytes) {
  /* The const is cast away only to share copy; with to_device set, source is only read. */
  return copy("cuMemcpyHtoD_v2", destination, (void*)source, bytes, 1);
}

CUresult cuMemcpyDtoH_v2(void* destination, CUdeviceptr source, size_t bytes) {
  return copy("cuMemcpyDtoH_v2", source, destination, bytes, 0);
}

CUresult cuMemsetD8_v2(CUdeviceptr address, unsigned char value, size_t count) {
  pthread_mutex_lock(&lock);
  CUresult r = fails("cuMemsetD8_v2") ? INJECTED : need_context();
  /* The range must lie within one live buffer, as for copies. */
  unsigned char* target = r == OK ? device_span(address, count) : NULL;
  if (r == OK && !target) r = INVALID_VALUE;
  if (r == OK) memset(target, value, count);
  log_line("cuMemsetD8_v2 d%d %u %zu = %d", buffer_id(address), value, count, r);
  pthread_mutex_unlock(&lock);
  return r;
}

/* ---- the two kernels, run on the host thread by thread ------------------- */

#ifndef STUB_INCOMPLETE

struct launch {
  /* Grid and block sizes as passed to the launch; z is stored but neither kernel reads it. */
  unsigned grid[3], block[3];
};

/* A float at index `i` of the buffer behind `address`, or NULL out of bounds. */
static float* element(CUdeviceptr address, uint64_t i) {
  /* Each element is 4 bytes, and an index past the buffer yields NULL. */
  return (float*)device_span(address + i * 4, 4);
}

/* Each thread as the kernel text has it: i = ctaid.x * ntid.x + tid.x in 32
 * bits, compared with n as signed 32-bit integers. */
static CUresult run_add(const struct launch* l, void** params) {
  /* Each params entry points at one argument: device pointers a, b and c, then the 32-bit count n. */
  CUdeviceptr a = *(CUdeviceptr*)params[0], b = *(CUdeviceptr*)params[1], c = *(CUdeviceptr*)params[2];
  uint32_t n = *(uint32_t*)params[3];
  for (uint32_t bx = 0; bx < l->grid[0]; ++bx)
    for (uint32_t tx = 0; tx < l->block[0]; ++tx) {
      /* For example, a grid of 2 blocks of 4 threads with n = 6 gives i = 0 to 7, and i = 6 and 7
         are skipped. Because of the signed compare, n at or above 2^31 counts as negative and no
         thread writes. */
      uint32_t i = bx * l->block[0] + tx;
      if ((int32_t)i >= (int32_t)n) continue;
      float *pa = element(a, i), *pb = element(b, i), *pc = element(c, i);
      /* An element out of range stops the launch at once with ILLEGAL_ADDRESS, and elements
         written before it stay written. */
      if (!pa || !pb || !pc) return ILLEGAL_ADDRESS;
      *pc = *pa + *pb;
    }
  return OK;
}

/* A is m x k and B is k x n, both row-major, and C gets m x n. x threads pick columns and y
   threads pick rows. Each output is summed with fmaf in j order. */
static CUresult run_matmul(const struct launch* l, void** params) {
  CUdeviceptr a = *(CUdeviceptr*)params[0], b = *(CUdeviceptr*)params[1], c = *(CUdeviceptr*)params[2];
  uint32_t m = *(uint32_t*)params[3], k = *(uint32_t*)params[4], n = *(uint32_t*)params[5];
  for (uint32_t by = 0; by < l->grid[1]; ++by)
    for (uint32_t bx = 0; bx < l->grid[0]; ++bx)
      for (uint32_t ty = 0; ty < l->block[1]; ++ty)
        for (uint32_t tx = 0; tx < l->block[0]; ++tx) {
          uint32_t col = bx * l->block[0] + tx, row = by * l->block[1] + ty;
          if ((int32_t)row >= (int32_t)m || (int32_t)col >= (int32_t)n) continue;
          float acc = 0.0f;
          for (uint32_t j = 0; j < k; ++j) {
            /* The products are taken in 64 bits, so offsets don't wrap at 32 bits. */
            float *pa = element(a, (uint64_t)row * k + j), *pb = element(b, (uint64_t)j * n + col);
            if (!pa || !pb) return ILLEGAL_ADDRESS;
            acc = fmaf(*pa, *pb, acc);
          }
          float* pc = element(c, (uint64_t)row * n + col);
          if (!pc) return ILLEGAL_ADDRESS;
          *pc = acc;
        }
  return OK;
}

CUresult cuLaunchKernel(intptr_t function, unsigned gx, unsigned gy, unsigned gz, unsigned bx,
                        unsigned by, unsigned bz, unsigned shared, void* stream, void** params,
                        void** extra) {
  pthread_mutex_lock(&lock);
  /* The function handle is its slot index + 1. */
  struct function* f = function >= 1 && function <= function_count ? &functions[function - 1] : NULL;
  /* Only these two entry names run, and any other declared entry returns NOT_FOUND. */
  int is_add = f && strcmp(f->name, "add_f32") == 0, is_matmul = f && strcmp(f->name, "matmul_f32") == 0;
  CUresult r = fails("cuLaunchKernel") ? INJECTED : need_context();
  if (r == OK && (!f || !modules[f->module - 1].live)) r = INVALID_HANDLE;
  if (r == OK && (!is_add && !is_matmul)) r = NOT_FOUND;
  /* Every dimension must be nonzero with at most 1024 threads per block, params must be present
     and extra must be NULL. */
  if (r == OK && (!gx || !gy || !gz || !bx || !by || !bz || (uint64_t)bx * by * bz > 1024 || !params || extra))
    r = INVALID_VALUE;
  char args[256] = "";
  /* Arguments are formatted for the log whenever params exist and the name is known, even if the
     launch is refused. add logs one integer, matmul three. */
  if (params && (is_add || is_matmul)) {
    CUdeviceptr* p[3] = {params[0], params[1], params[2]};
    int used = snprintf(args, sizeof args, "d%d d%d d%d", buffer_id(*p[0]), buffer_id(*p[1]), buffer_id(*p[2]));
    for (int i = 3; i < (is_add ? 4 : 6); ++i)
      used += snprintf(args + used, sizeof args - used, " %u", *(uint32_t*)params[i]);
  }
  if (r == OK) {
    struct launch l = {{gx, gy, gz}, {bx, by, bz}};
    /* The kernel runs to the end under the lock before the launch returns. shared and stream only
       appear in the log. */
    r = is_add ? run_add(&l, params) : run_matmul(&l, params);
  }
  log_line("cuLaunchKernel %s grid %u %u %u block %u %u %u shared %u stream %s params %s = %d",
           f ? f->name : "?", gx, gy, gz, bx, by, bz, shared, stream ? "other" : "default", args, r);
  pthread_mutex_unlock(&lock);
  return r;
}
#endif

CUresult cuCtxSynchronize(void) {
  pthread_mutex_lock(&lock);
  /* Nothing is ever pending, so synchronize only checks for a context and for a requested failure. */
  CUresult r = fails("cuCtxSynchronize") ? INJECTED : need_context();
  log_line("cuCtxSynchronize = %d", r);
  pthread_mutex_unlock(&lock);
  return r;
}
