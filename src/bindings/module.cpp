#include <Python.h>
extern "C" PyMODINIT_FUNC PyInit__tarnix_ext(void) { return nullptr; }
