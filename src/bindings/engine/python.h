// The one include of the interpreter's headers; the stable ABI level is set by the build.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
