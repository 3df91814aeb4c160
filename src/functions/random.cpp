// The library's one random-number generator.
#include "functions/random.h"

namespace kx {

void CreateSharedRandom() {}
void DestroySharedRandom() {}

}  // namespace kx
