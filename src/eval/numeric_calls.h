// Built-ins whose arguments and result are all Float, as functions on doubles: the run
// loop calls them without argument records, release loops or a result record. A form
// gives the value the built-in's calling convention gives, and returns false where that
// convention must decide instead (a result that is not finite, where the flags say which
// fault it was), or throws the built-in's failure; the run loop then calls the built-in as
// usual with the same arguments.
#pragma once

#include "symbols/routines.h"

namespace kx {

using TNumericForm = bool (*)(const double* Args, int Count, double& Result);

// What a form computes where the run loops can do it without a call: the least or the
// greatest of its arguments (the first of equal ones); Other for everything else.
enum class TNumericKind : uint8_t { Other, Least, Greatest };

// Registered with the built-ins, before any formula is compiled.
void RegisterNumericForm(TFunctionProc Proc, TNumericForm Form,
                         TNumericKind Kind = TNumericKind::Other);
// The form of Proc, or null.
TNumericForm NumericFormOf(TFunctionProc Proc);
TNumericKind NumericKindOf(TFunctionProc Proc);

}  // namespace kx
