// The domain check of the numeric built-ins.
#include "functions/domain.h"

#include "value/status.h"

namespace kx {

void RaiseDomainError() { throw EDomainError(); }

void CheckDomain(long double X, long double Lo, long double Hi) {
  if (!(Lo <= X && X <= Hi)) RaiseDomainError();
}

}  // namespace kx
