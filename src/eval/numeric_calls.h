// Built-ins whose arguments and result are all Float, as functions on doubles: the run
// loop calls them without argument records, release loops or a result record. A form
// gives the value the built-in's calling convention gives, and returns false where that
// convention must decide instead (a result that is not finite, where the flags say which
// fault it was), or throws the built-in's failure; the run loop then calls the built-in as
// usual with the same arguments.
#pragma once

#include <vector>

#include "symbols/routines.h"

namespace kx {

using TNumericForm = bool (*)(const double* Args, int Count, double& Result);

// What a form computes where the run loops can do it without a call: the least or the
// greatest of its arguments (the first of equal ones); Other for everything else.
enum class TNumericKind : uint8_t { Other, Least, Greatest };

struct TNumericFormEntry {
  TFunctionProc Proc;
  TNumericForm Form;
  TNumericKind Kind;
};
// The registry: a short list, filled with the built-ins at start-up.
using TNumericForms = std::vector<TNumericFormEntry>;
// A part of the library state, which points this at it while the library runs; null
// before start-up and after shut-down, when no built-in has a form.
extern TNumericForms* NumericForms;

// Registered with the built-ins, before any formula is compiled; nothing without a registry.
void RegisterNumericForm(TFunctionProc Proc, TNumericForm Form,
                         TNumericKind Kind = TNumericKind::Other);
// The form of Proc, or null.
TNumericForm NumericFormOf(TFunctionProc Proc);
TNumericKind NumericKindOf(TFunctionProc Proc);

}  // namespace kx
