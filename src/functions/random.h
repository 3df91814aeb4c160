// The library's one random-number generator.
#pragma once

namespace kx {

void CreateSharedRandom();
void DestroySharedRandom();

}  // namespace kx
