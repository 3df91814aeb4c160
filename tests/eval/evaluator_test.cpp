// The stack machine: building, running, static typing, assignment, copies and the dump.
#include "eval/evaluator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "eval/operators.h"
#include "support/unit_support.h"
#include "value/status.h"

namespace kx {
namespace {

// The instruction made by AddConstant takes over what the record owns, so neither this helper nor
// AddText below frees its local v.
void AddInteger(TCustomEvaluator& E, int32_t N) { TExprValue v; MakeInteger(v, N); E.AddConstant(v); }
void AddFloat(TCustomEvaluator& E, double X) { TExprValue v; MakeFloat(v, X); E.AddConstant(v); }
void AddText(TCustomEvaluator& E, const char* S) {
  TExprValue v;
  MakeString(v, std::string_view(S));
  E.AddConstant(v);
}

// Puts a type letter before the value, so a test on the text checks type and value together:
// Integer 7 gives "I 7", Float 7 gives "F 7.000000", since std::to_string writes six decimals. A
// Date is read from Payload.Float because it is held as a double.
std::string TextOf(const TExprValue& v) {
  switch (TypeOf(v)) {
    case TValueType::Integer: return "I " + std::to_string(v.Payload.Integer);
    case TValueType::Float: return "F " + std::to_string(v.Payload.Float);
    case TValueType::Boolean: return "B " + std::to_string(v.Payload.Boolean);
    case TValueType::Date: return "D " + std::to_string(v.Payload.Float);
    case TValueType::String: return "S '" + std::string(TPasView(v.Payload.String).View()) + "'";
    case TValueType::NoValue: return "none";
    default: return "type " + std::to_string(v.Type);
  }
}

// The owned result of Execute lives until the end of the full expression, so TextOf has read it
// before it is released. Runs that are expected to fail go through StatusOf instead.
std::string Result(TCustomEvaluator& E) { return TextOf(E.Execute().Get()); }

// Variables behind the hooks: a name table, plus a log of what the set hooks stored.
struct THost {
  std::map<std::string, TOwnedValue> Values;
  std::string Log;
  // The VarData most recently passed to either hook, which shows that the number given to
  // AddVariable arrives unchanged.
  intptr_t LastData = 0;
  void Set(const std::string& Name, TOwnedValue Value) { Values[Name] = std::move(Value); }
  // Hands over whatever is stored under the name, without comparing it with the declared type;
  // that check is left to the evaluator, and the "T" case below depends on it.
  static void Get(void* Context, TCustomEvaluator&, const TVariableRef& Variable,
                  TExprValue& Value) {
    auto* host = static_cast<THost*>(Context);
    host->LastData = Variable.VarData;
    const auto found = host->Values.find(std::string(Variable.Name.View()));
    if (found == host->Values.end()) {
      Value.Type = static_cast<uint8_t>(TValueType::NoValue);  // as a host says "unknown"
    } else {
      // A copy, so that the record in Values remains the host's own and can be read again by the
      // next run.
      CopyValue(Value, found->second.Get());
    }
  }
  // Adds one "name=value;" entry per assignment, so the log shows how often the hook ran as well
  // as what it was given.
  static void Store(void* Context, TCustomEvaluator&, const TVariableRef& Variable,
                    TExprValue& Value) {
    auto* host = static_cast<THost*>(Context);
    host->LastData = Variable.VarData;
    host->Log += std::string(Variable.Name.View()) + "=" + TextOf(Value) + ";";
  }
  // The get hook is given without a third entry, the direct access to records, so each read goes
  // through Get. The bracket hook is left alone, and tests that need it set it themselves. The
  // evaluator keeps a pointer to this host, which must therefore outlive its runs.
  void Attach(TCustomEvaluator& E) {
    E.OnGetVariable = {&Get, this};
    E.OnSetVariable = {&Store, this};
  }
};

TOwnedValue Integer(int32_t N) { TOwnedValue v; MakeInteger(v.Get(), N); return v; }
TOwnedValue Text(const char* S) { TOwnedValue v; MakeString(v.Get(), std::string_view(S)); return v; }

// Traced: 2 * 3 = 6, then 1 + 6 = 7. The product of two Integers is a Float here, which makes the
// sum a Float too, and ResultType must predict this without running. The two prefix operators then
// give -7 and NOT -7 = 6, the bitwise complement of the whole number, still as a Float.
TEST(Evaluator, RunsPostfixLists) {
  TCustomEvaluator e;
  EXPECT_EQ(Result(e), "none");  // no instructions, no value
  AddInteger(e, 1);
  AddInteger(e, 2);
  AddInteger(e, 3);
  e.AddOperator(OpMultiply);
  e.AddOperator(OpAdd);
  EXPECT_EQ(DumpInstructions(e), "1 2 3 * +");
  EXPECT_EQ(e.ResultType(), TValueType::Float);
  EXPECT_EQ(Result(e), "F 7.000000");
  EXPECT_EQ(Result(e), "F 7.000000");  // constants are copied, so the list runs again
  e.AddOperator(OpNegate);
  e.AddOperator(OpNot);
  EXPECT_EQ(Result(e), "F 6.000000");
}

// Pushing all the values before the first operator makes the stack as deep as the number of
// values, so 17 fails on the last push. ResultType has to apply the same limit as Execute.
TEST(Evaluator, SixteenValuesFitAndSeventeenOverflow) {
  for (const int values : {16, 17}) {
    TCustomEvaluator e;
    for (int i = 0; i < values; ++i) AddText(e, "s");  // strings show any leak
    // Each + turns two values into one, so n values need n - 1 operators to leave a single result.
    for (int i = 1; i < values; ++i) e.AddOperator(OpAdd);
    const int16_t expected = values == 16 ? StatusOk : StatusStackOverflow;
    EXPECT_EQ(StatusOf([&] { e.Execute(); }), expected) << values;
    EXPECT_EQ(StatusOf([&] { e.ResultType(); }), expected) << values;
  }
}

TEST(Evaluator, VariablesWithoutHookAreZero) {
  struct TCase { TValueType Type; const char* Value; };
  for (const TCase& c : {TCase{TValueType::Integer, "I 0"}, TCase{TValueType::Float, "F 0.000000"},
                         TCase{TValueType::Boolean, "B 0"}, TCase{TValueType::String, "S ''"},
                         TCase{TValueType::Date, "D 0.000000"}}) {
    TCustomEvaluator e;
    e.AddVariable(c.Type, "X", 0, false);
    EXPECT_EQ(Result(e), c.Value);
  }
}

// Covers the way from AddVariable to the hook: the name picks the value, VarData goes along, and
// the declared type must match what comes back.
TEST(Evaluator, GetHooksSupplyVariablesOfTheDeclaredType) {
  THost host;
  host.Set("N", Integer(41));
  host.Set("T", Text("wrong type"));
  host.Set("[Unit Price]", Integer(5));
  TCustomEvaluator e;
  host.Attach(e);
  e.AddVariable(TValueType::Integer, "N", 77, false);
  AddInteger(e, 1);
  e.AddOperator(OpAdd);
  EXPECT_EQ(Result(e), "I 42");
  EXPECT_EQ(host.LastData, 77);

  // The flag passed to AddVariable picks the hook, not the brackets in the name. With true, the
  // last name looks for the bracket hook, finds none and reads as zero; with false, the same name
  // goes to the ordinary hook and finds the stored 5.
  struct TCase { const char* Name; bool Bracketed; int16_t Status; };
  for (const TCase& c : {TCase{"MISSING", false, StatusMissingVariable},  // left NoValue
                         TCase{"T", false, StatusMissingVariable},    // a String, not an Integer
                         TCase{"[Unit Price]", true, StatusOk},  // no bracket hook: zero
                         TCase{"[Unit Price]", false, StatusOk}}) {
    TCustomEvaluator v;
    host.Attach(v);
    v.OnGetBracketVariable = {};  // a bracketed one finds no hook: the zero value
    v.AddVariable(TValueType::Integer, c.Name, 0, c.Bracketed);
    EXPECT_EQ(StatusOf([&] { v.Execute(); }), c.Status) << c.Name;
  }
  TCustomEvaluator bracketed;
  bracketed.OnGetBracketVariable = {&THost::Get, &host};
  // The name reaches the hook with its brackets, which is why the host stores it under "[Unit
  // Price]".
  bracketed.AddVariable(TValueType::Integer, "[Unit Price]", 0, true);
  EXPECT_EQ(Result(bracketed), "I 5");
}

// Functions: the arguments arrive evaluated and converted; Status reports failure.
struct TCallLog {
  // Shared by the functions below and overwritten by Join and Typed, so a test must make its call
  // before it reads this.
  static inline std::string Seen;
  // Returns the argument count, UserData and each argument as one text, for example "2:1234:S
  // 'a',S 'b',". Leaving Status untouched reports success.
  static void Join(uint8_t Count, TExprValue* Args, TExprValue* Result, int16_t*, int32_t UserData) {
    std::string all = std::to_string(Count) + ":" + std::to_string(UserData) + ":";
    for (int i = 0; i < Count; ++i) all += TextOf(Args[i]) + ",";
    Seen = all;
    MakeString(*Result, std::string_view(all));
  }
  // Stores an owning String before reporting failure, so the evaluator has a result to release on
  // the error path as well.
  static void Fail(uint8_t, TExprValue*, TExprValue* Result, int16_t* Status, int32_t) {
    MakeString(*Result, std::string_view("released by the evaluator"));
    *Status = StatusDomainError;
  }
  // Notes the state of Result on entry, then writes the payload alone. That works only because the
  // evaluator has already set the declared type.
  static void Typed(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
    Seen = TextOf(*Result) + " flags " + std::to_string(Result->Flags);
    Result->Payload.Float = 2.5;
  }
};

// An argument is a complete instruction list of its own; the parameter list takes ownership of it.
std::unique_ptr<TCustomEvaluator> Argument(const char* Text) {
  auto e = std::make_unique<TCustomEvaluator>();
  AddText(*e, Text);
  return e;
}

TEST(Evaluator, CallsPassArgumentsAndUserData) {
  TCustomEvaluator e;
  e.UserData = 1234;
  auto args = std::make_unique<TParamlist>();
  args->Add(Argument("a"));
  args->Add(Argument("b"));
  e.AddCall(&TCallLog::Join, std::move(args), TValueType::String);
  EXPECT_EQ(Result(e), "S '2:1234:S 'a',S 'b','");

  // A null parameter list counts as no arguments, and UserData is 0 unless it is set. The typed
  // call below passes an empty list instead of null.
  TCustomEvaluator none;
  none.AddCall(&TCallLog::Join, nullptr, TValueType::String);
  EXPECT_EQ(Result(none), "S '0:0:'");

  TCustomEvaluator typed;
  typed.AddCall(&TCallLog::Typed, std::make_unique<TParamlist>(), TValueType::Float);
  EXPECT_EQ(Result(typed), "F 2.500000");
  EXPECT_EQ(TCallLog::Seen, "F 0.000000 flags 1");  // prepared with the declared type
}

// The "held" strings lie on the stack below the point of failure, so the error path has an owned
// value to release. The builders capture nothing, which lets them convert to the plain function
// pointer in TCase.
TEST(Evaluator, FailuresReleaseEverythingAndTheListRunsAgain) {
  struct TCase { const char* Name; int16_t Status; void (*Build)(TCustomEvaluator&); };
  for (const TCase& c : {
           TCase{"function status", StatusDomainError,
                 [](TCustomEvaluator& e) {
                   AddText(e, "held");
                   auto args = std::make_unique<TParamlist>();
                   args->Add(Argument("argument"));
                   e.AddCall(&TCallLog::Fail, std::move(args), TValueType::String);
                 }},
           TCase{"operator", StatusDivisionByZero,
                 [](TCustomEvaluator& e) {
                   AddText(e, "held");
                   AddInteger(e, 1);
                   AddInteger(e, 0);
                   e.AddOperator(OpDivide);
                 }},
           TCase{"mismatch", StatusTypeMismatch,
                 [](TCustomEvaluator& e) {
                   AddText(e, "left");
                   AddInteger(e, 1);
                   e.AddOperator(OpAdd);
                 }},
           TCase{"values left over", StatusMissingOperator,
                 [](TCustomEvaluator& e) { AddText(e, "one"); AddText(e, "two"); }},
           TCase{"operator without operands", StatusMissingOperand,
                 [](TCustomEvaluator& e) { AddText(e, "one"); e.AddOperator(OpAdd); }},
           TCase{"unary on nothing", StatusMissingOperand,
                 [](TCustomEvaluator& e) { e.AddOperator(OpNot); }},
       }) {
    TCustomEvaluator e;
    c.Build(e);
    EXPECT_EQ(StatusOf([&] { e.Execute(); }), c.Status) << c.Name;
    // The same status on a second run shows that the failed run left no values on the stack and
    // did not alter the list or its constants.
    EXPECT_EQ(StatusOf([&] { e.Execute(); }), c.Status) << c.Name << ", again";
  }
}

TEST(Evaluator, AssignmentStoresThroughTheSetHook) {
  THost host;
  TCustomEvaluator e;
  host.Attach(e);
  e.AddVariable(TValueType::Float, "X", 9, false);
  // Takes the trailing variable out of the list and makes it the target, hence the count of 0
  // next. The instructions added afterwards form the right-hand side, though the dump still shows
  // the target first.
  e.MakeAssignment();
  EXPECT_EQ(e.InstructionCount(), 0);
  EXPECT_TRUE(e.HasAssignment);
  EXPECT_EQ(e.TargetType(), TValueType::Float);
  AddInteger(e, 5);
  EXPECT_EQ(DumpInstructions(e), "X 5 :=");
  EXPECT_EQ(Result(e), "F 5.000000");  // converted to the target's type, for both
  EXPECT_EQ(host.Log, "X=F 5.000000;");
  EXPECT_EQ(host.LastData, 9);

  TCustomEvaluator mismatch;
  host.Attach(mismatch);
  mismatch.AddVariable(TValueType::String, "S", 0, false);
  mismatch.MakeAssignment();
  AddInteger(mismatch, 5);
  // An Integer has no conversion to a String target, so the run fails. Once the hook is removed
  // the conversion is skipped too, and the result stays the Integer 5.
  EXPECT_EQ(StatusOf([&] { mismatch.Execute(); }), StatusTypeMismatch);
  mismatch.OnSetVariable = {};  // without a set hook there is nothing to check
  EXPECT_EQ(Result(mismatch), "I 5");
}

TEST(Evaluator, MakeAssignmentNeedsATrailingVariableOnce) {
  TCustomEvaluator e;
  EXPECT_EQ(StatusOf([&] { e.MakeAssignment(); }), StatusVariableExpected);
  AddInteger(e, 1);
  e.AddVariable(TValueType::Integer, "X", 0, false);
  // X is still in the list, but the operator now comes last, so there is no trailing variable to
  // turn into a target.
  e.AddOperator(OpAdd);
  EXPECT_EQ(StatusOf([&] { e.MakeAssignment(); }), StatusVariableExpected);
  TCustomEvaluator twice;
  twice.AddVariable(TValueType::Integer, "X", 0, false);
  twice.MakeAssignment();
  twice.AddVariable(TValueType::Integer, "Y", 0, false);
  // A variable does come last here; the refusal is due to the target already set, and so has a
  // different status from the two cases above.
  EXPECT_EQ(StatusOf([&] { twice.MakeAssignment(); }), StatusAssignmentSyntaxError);
}

TEST(Evaluator, ConversionOfALoneConstantHappensAtOnce) {
  TCustomEvaluator lone;
  AddInteger(lone, 2);
  // With a single constant in the list, the constant itself is converted and no instruction is
  // added: the count stays 1 and the dump changes from 2 to 2.0. The constant mark must survive
  // the change.
  lone.AddConversion(TValueType::Float);
  EXPECT_EQ(lone.InstructionCount(), 1);
  EXPECT_EQ(DumpInstructions(lone), "2.0");
  EXPECT_NE(lone.Instruction(0)->Constant.Flags & FlagConstantMark, 0);

  TCustomEvaluator list;
  AddInteger(list, 2);
  AddInteger(list, 3);
  list.AddOperator(OpAdd);
  // Here the value is known only after the +, so the conversion becomes a fourth instruction that
  // runs last. Valid indexes are then 0 to 3, and -1 and 4 give null.
  list.AddConversion(TValueType::Float);
  EXPECT_EQ(DumpInstructions(list), "2 3 + (F)");
  EXPECT_EQ(list.ResultType(), TValueType::Float);
  EXPECT_EQ(Result(list), "F 5.000000");
  EXPECT_EQ(list.Instruction(-1), nullptr);
  EXPECT_EQ(list.Instruction(4), nullptr);
}

// Operand types that do not fit give NoValue with StatusOk, whereas a list of the wrong shape,
// with too few operands or values left over, fails with a status as a run would.
TEST(Evaluator, ResultTypeSimulatesTheStack) {
  struct TCase { const char* Name; int16_t Status; TValueType Type; void (*Build)(TCustomEvaluator&); };
  for (const TCase& c : {
           TCase{"empty", StatusOk, TValueType::NoValue, [](TCustomEvaluator&) {}},
           TCase{"Integer + String", StatusOk, TValueType::NoValue,
                 [](TCustomEvaluator& e) { AddInteger(e, 1); AddText(e, "a"); e.AddOperator(OpAdd); }},
           TCase{"+ without left operand", StatusMissingOperand, TValueType::NoValue,
                 [](TCustomEvaluator& e) { AddInteger(e, 1); e.AddOperator(OpAdd); }},
           TCase{"two values", StatusMissingOperator, TValueType::NoValue,
                 [](TCustomEvaluator& e) { AddInteger(e, 1); AddInteger(e, 2); }},
           TCase{"NOT String", StatusOk, TValueType::NoValue,
                 [](TCustomEvaluator& e) { AddText(e, "a"); e.AddOperator(OpNot); }},
           TCase{"- Boolean", StatusOk, TValueType::NoValue,
                 [](TCustomEvaluator& e) {
                   TExprValue b; MakeBoolean(b, 1); e.AddConstant(b); e.AddOperator(OpNegate);
                 }},
           TCase{"NOT Boolean", StatusOk, TValueType::Boolean,
                 [](TCustomEvaluator& e) {
                   TExprValue b; MakeBoolean(b, 1); e.AddConstant(b); e.AddOperator(OpNot);
                 }},
           TCase{"- Float", StatusOk, TValueType::Float,
                 [](TCustomEvaluator& e) { AddFloat(e, 1); e.AddOperator(OpNegate); }},
           TCase{"variable and call", StatusOk, TValueType::Boolean,
                 [](TCustomEvaluator& e) {
                   e.AddVariable(TValueType::Date, "D", 0, false);
                   // Only the declared return type counts for ResultType. Join would return a
                   // String if it ran, yet the comparison is typed as Date < Date, which gives
                   // Boolean.
                   e.AddCall(&TCallLog::Join, nullptr, TValueType::Date);
                   e.AddOperator(OpLess);
                 }},
           TCase{"a mismatch stops at once", StatusOk, TValueType::NoValue,
                 [](TCustomEvaluator& e) {
                   // The trailing 2 would leave two values and give StatusMissingOperator if the
                   // simulation went on; the mismatch at + ends it first.
                   AddText(e, "a"); AddInteger(e, 1); e.AddOperator(OpAdd); AddInteger(e, 2);
                 }},
       }) {
    TCustomEvaluator e;
    c.Build(e);
    // Preset because a failing ResultType assigns nothing, so the failing cases expect NoValue.
    TValueType type = TValueType::NoValue;
    EXPECT_EQ(StatusOf([&] { type = e.ResultType(); }), c.Status) << c.Name;
    EXPECT_EQ(type, c.Type) << c.Name;
  }
}

TEST(Evaluator, CopiesAreDeepAndKeepHooksAndTarget) {
  THost host;
  auto original = std::make_unique<TCustomEvaluator>();
  host.Attach(*original);
  original->AddVariable(TValueType::String, "S", 3, false);
  original->MakeAssignment();
  auto args = std::make_unique<TParamlist>();
  args->Add(Argument("x"));
  original->AddCall(&TCallLog::Join, std::move(args), TValueType::String);
  AddText(*original, "!");
  original->AddOperator(OpAdd);
  std::unique_ptr<TCustomEvaluator> copy = original->CreateCopy();
  // Taken before the original is destroyed, to compare with the copy afterwards. Running the copy
  // after that shows that its argument lists, strings and target do not point into the original.
  const std::string dump = DumpInstructions(*original);
  original.reset();  // the copy owns everything it refers to
  EXPECT_EQ(DumpInstructions(*copy), dump);
  EXPECT_EQ(Result(*copy), "S '1:0:S 'x',!'");
  EXPECT_EQ(host.Log, "S=S '1:0:S 'x',!';");

  TCustomEvaluator appended;
  AddInteger(appended, 1);
  // Assign appends instead of replacing: the 1 already there plus the call, the "!" and the + make
  // 4 instructions. The target and the hooks come along, and Clear then drops the list and the
  // target but keeps the hooks.
  appended.Assign(*copy);
  EXPECT_EQ(appended.InstructionCount(), 4);
  EXPECT_TRUE(appended.HasAssignment);
  appended.Clear();
  EXPECT_EQ(appended.InstructionCount(), 0);
  EXPECT_FALSE(appended.HasAssignment);
  EXPECT_TRUE(static_cast<bool>(appended.OnSetVariable));  // hooks stay
}

// A function that runs the very list that is calling it would overwrite the stack.
struct TReentry {
  // Must point to the list that makes the call before that list is run, since Proc has no other
  // way to reach it.
  static inline TCustomEvaluator* Target = nullptr;
  static inline int16_t InnerStatus = 0;
  static void Proc(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
    // StatusOf catches the refusal inside the function, so the outer run does not see it and
    // carries on with the result 1.
    InnerStatus = StatusOf([] { Target->Execute(); });
    MakeInteger(*Result, 1);
  }
};

TEST(Evaluator, RunningTheSameListFromInsideIsRefused) {
  TCustomEvaluator e;
  AddText(e, "held");
  e.AddCall(&TReentry::Proc, nullptr, TValueType::Integer);
  e.AddOperator(OpEqual);
  TReentry::Target = &e;
  // Reaching the comparison of a String with an Integer shows that the outer run went on after the
  // refused inner one.
  EXPECT_EQ(StatusOf([&] { e.Execute(); }), StatusTypeMismatch);  // 'held' = 1, after the call
  EXPECT_EQ(TReentry::InnerStatus, StatusStackOverflow);
}

// The list is dumped but not run, so its operators need no matching operands. The expected text
// fixes what keeps similar items apart: 2.0 for a Float of whole value, a doubled quote inside a
// String, #65 for a Char and u+ for the prefix sign.
TEST(DumpInstructions, ShowsEveryKindOfInstruction) {
  TCustomEvaluator e;
  AddFloat(e, 2);
  AddFloat(e, 1.5);
  AddText(e, "it's");
  TExprValue v;
  MakeBoolean(v, 1);
  e.AddConstant(v);
  MakeChar(v, 65);
  e.AddConstant(v);
  MakeDate(v, 730000.5);
  e.AddConstant(v);
  e.AddVariable(TValueType::Integer, "[Unit Price]", 0, true);
  e.AddOperator(OpPlus);
  e.AddOperator(OpLike);
  e.AddOperator(OpMod);
  auto args = std::make_unique<TParamlist>();
  args->Add(Argument("a"));
  // An argument without instructions prints as nothing, which leaves the space after the comma in
  // "call('a', )".
  args->Add(std::make_unique<TCustomEvaluator>());
  e.AddCall(&TCallLog::Join, std::move(args), TValueType::String);
  EXPECT_EQ(DumpInstructions(e),
            "2.0 1.5 'it''s' TRUE #65 {730000.5} [Unit Price] u+ LIKE MOD call('a', )");
}

}  // namespace
}  // namespace kx
