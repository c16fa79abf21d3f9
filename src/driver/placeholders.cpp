// Entry points that are not built yet: each answers "operation not available".
#include "driver/entrypoints.h"

extern "C" {


}  // extern "C"
