// The failure-to-code table shared by the exported boundary and the expression object.
#include "value/status.h"

#include "resources/string_table.h"

namespace kx {

EKXException::EKXException(int16_t CodeValue) : Code(CodeValue) {
  std::string_view text = ErrorMessage(CodeValue);
  Message.assign(text.substr(0, 90));
}

int16_t StatusOfCurrentException() noexcept {
  try {
    throw;
  } catch (const EKXException& e) {
    return e.Code;
  } catch (const EConvertError&) {
    return StatusConversionError;
  } catch (const EDomainError&) {
    return StatusDomainError;
  } catch (const EInvalidOp&) {
    return StatusUndefinedFloat;
  } catch (const EOverflow&) {
    return StatusFloatOverflow;
  } catch (const EUnderflow&) {
    return StatusFloatUnderflow;
  } catch (const EZeroDivide&) {
    return StatusDivisionByZero;
  } catch (const EMathError&) {
    return StatusFloatError;
  } catch (const EDivByZero&) {
    return StatusDivisionByZero;
  } catch (const ERangeError&) {
    return StatusOutOfRange;
  } catch (const EIntOverflow&) {
    return StatusIntegerOverflow;
  } catch (...) {
    // Exhausted memory, and any failure without a kind above (a standard library's
    // length_error, an exception a host callback let through), has no code of its own: the
    // host learns that the operation was given up, never a floating-point error it did not
    // cause.
    return StatusFormulaTooComplex;
  }
}

}  // namespace kx
