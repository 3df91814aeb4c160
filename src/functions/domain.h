// Arguments outside a function's domain: the built-ins report them as EDomainError
// (status 20) instead of letting the arithmetic produce a value without meaning.
#pragma once

namespace kx {

[[noreturn]] void RaiseDomainError();

// Raises the domain error unless Lo <= X <= Hi (both bounds included); a NaN is outside
// every domain.
void CheckDomain(long double X, long double Lo, long double Hi);

}  // namespace kx
