// Built-in functions: the financial group (annuities, cash flows, depreciation, discounting).
#include "functions/group_rows.h"

#include <cmath>

#include "value/power.h"
#include "functions/annuity.h"
#include "functions/builtin_table.h"
#include "functions/builtins.h"
#include "functions/rate_search.h"

namespace kx {
namespace {

// Power works on doubles: a fault on the way to its operands (a zero divisor, say) is the
// one to report, not the overflow Power would make of the infinity.
long double ReducedPower(long double Base, long double Exponent) {
  const double base = static_cast<double>(Base);
  const double exponent = static_cast<double>(Exponent);
  RaiseFloatFaults();
  return Power(base, exponent);
}

// 1 - (1 + r)^-n. Power rounds 1 + r to 40 bits, which swallows a tiny rate whole, so
// rates near zero take the exact form instead.
long double Discounted(long double Rate, long double Periods) {
  if (std::fabs(Rate) <= SmallRate) return -std::expm1(-Periods * std::log1p(Rate));
  return 1 - ReducedPower(Rate + 1, -Periods);
}

// Reading the arguments: optional amounts default to 0, type flags to 0 (payments at the
// end of each period).
long double FloatAt(uint8_t ArgCount, const TExprValue* Args, int Index) {
  return ArgCount > Index ? Args[Index].Payload.Float : 0;
}
int PositiveFlag(uint8_t ArgCount, const TExprValue* Args, int Index) {
  return ArgCount > Index && Args[Index].Payload.Integer > 0 ? 1 : 0;
}
// PMT reads only the low byte of its type, so 256 means payments at the end.
int LowByteFlag(uint8_t ArgCount, const TExprValue* Args, int Index) {
  return ArgCount > Index && (Args[Index].Payload.Integer & 0xFF) != 0 ? 1 : 0;
}

// A procedure over the arguments, its value stored as a Float with its faults raised.
template <long double (*Fn)(uint8_t, const TExprValue*)>
void FinancialProc(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  StoreFloat(*Result, [&] { return Fn(ArgCount, Args); });
}

// Short annuity forms: positive amounts, (amount, rate, term [, type]).
long double Fv(uint8_t ArgCount, const TExprValue* Args) {
  const long double payment = Args[0].Payload.Float, r = Args[1].Payload.Float,
                    n = Args[2].Payload.Float;
  long double value = std::fabs(r) <= SmallRate ? payment * n * (r * (n - 1) / 2 + 1)
                                                : payment * AnnuityGrowth(r, n) / r;
  if (PositiveFlag(ArgCount, Args, 3)) value *= r + 1;
  return value;
}

long double Pv(uint8_t ArgCount, const TExprValue* Args) {
  const long double payment = Args[0].Payload.Float, r = Args[1].Payload.Float,
                    n = Args[2].Payload.Float;
  if (r == 0) return payment * n;
  long double value = payment * Discounted(r, n) / r;
  if (PositiveFlag(ArgCount, Args, 3)) value *= r + 1;
  return value;
}

long double Pmt(uint8_t ArgCount, const TExprValue* Args) {
  const long double principal = Args[0].Payload.Float, r = Args[1].Payload.Float,
                    n = Args[2].Payload.Float;
  long double value = r == 0 ? principal / n : principal * r / Discounted(r, n);
  if (LowByteFlag(ArgCount, Args, 3)) value /= r + 1;
  return value;
}

// Periods for payments to grow to fv; at rate 0 they simply add up.
long double Term(uint8_t, const TExprValue* Args) {
  const long double payment = Args[0].Payload.Float, r = Args[1].Payload.Float,
                    fv = Args[2].Payload.Float;
  if (r == 0) return fv / payment;
  return std::log1p(fv / payment * r) / std::log1p(r);
}

// A single sum that never grows has no term: rate 0 divides by zero.
long double Cterm(uint8_t, const TExprValue* Args) {
  const long double r = Args[0].Payload.Float, fv = Args[1].Payload.Float,
                    pv = Args[2].Payload.Float;
  return std::log(fv / pv) / std::log1p(r);
}

long double Rate(uint8_t, const TExprValue* Args) {
  const long double fv = Args[0].Payload.Float, pv = Args[1].Payload.Float,
                    n = Args[2].Payload.Float;
  return ReducedPower(fv / pv, 1 / n) - 1;
}

// Cash-flow forms: money received positive, money paid out negative.
long double Fval(uint8_t ArgCount, const TExprValue* Args) {
  return FutureValue(Args[0].Payload.Float, Args[1].Payload.Float, Args[2].Payload.Float,
                     FloatAt(ArgCount, Args, 3), PositiveFlag(ArgCount, Args, 4));
}

long double Pval(uint8_t ArgCount, const TExprValue* Args) {
  const long double r = Args[0].Payload.Float, n = Args[1].Payload.Float,
                    pmt = Args[2].Payload.Float, fv = FloatAt(ArgCount, Args, 3);
  const int t = PositiveFlag(ArgCount, Args, 4);
  if (std::fabs(r) <= SmallRate) return -(fv + pmt * n * (r * t + 1)) / (r * n + 1);
  return ((1 / r + t) * pmt * -AnnuityGrowth(r, n) - fv) / AnnuityFactor(r, n);
}

long double Paymt(uint8_t ArgCount, const TExprValue* Args) {
  return Payment(Args[0].Payload.Float, Args[1].Payload.Float, Args[2].Payload.Float,
                 FloatAt(ArgCount, Args, 3), PositiveFlag(ArgCount, Args, 4));
}

long double Nper(uint8_t ArgCount, const TExprValue* Args) {
  const long double r = Args[0].Payload.Float, pmt = Args[1].Payload.Float,
                    pv = Args[2].Payload.Float, fv = FloatAt(ArgCount, Args, 3);
  const long double b = (r * PositiveFlag(ArgCount, Args, 4) + 1) * pmt;
  if (std::fabs(r) <= SmallRate) return -(fv + pv) / (pv * r + b);
  return std::log((b - fv * r) / (pv * r + b)) / std::log1p(r);
}

// The interest part of the payment of period per. With payments in advance the first
// payment falls before any interest has accrued, and period per pays the interest on the
// balance left after payment per - 1.
long double InterestPart(uint8_t ArgCount, const TExprValue* Args, long double& Paid) {
  const long double r = Args[0].Payload.Float, per = Args[1].Payload.Float,
                    n = Args[2].Payload.Float, pv = Args[3].Payload.Float,
                    fv = FloatAt(ArgCount, Args, 4);
  const int t = PositiveFlag(ArgCount, Args, 5);
  Paid = Payment(r, n, pv, fv, t);
  if (t == 0) return r * FutureValue(r, per - 1, Paid, pv, 0);
  if (per == 1) return 0;
  return r * (FutureValue(r, per - 2, Paid, pv, 1) - Paid);
}

long double Ipaymt(uint8_t ArgCount, const TExprValue* Args) {
  long double paid = 0;
  return InterestPart(ArgCount, Args, paid);
}

long double Ppaymt(uint8_t ArgCount, const TExprValue* Args) {
  long double paid = 0;
  const long double interest = InterestPart(ArgCount, Args, paid);
  return paid - interest;
}

// Depreciation.
long double Sln(uint8_t, const TExprValue* Args) {
  return (static_cast<long double>(Args[0].Payload.Float) - Args[1].Payload.Float) /
         Args[2].Payload.Float;
}

long double Syd(uint8_t, const TExprValue* Args) {
  const long double cost = Args[0].Payload.Float, salvage = Args[1].Payload.Float,
                    life = Args[2].Payload.Float;
  const long double period = Args[3].Payload.Integer;
  return (cost - salvage) * (life - period + 1) / (life * (life + 1) / 2);
}

long double Db(uint8_t, const TExprValue* Args) {
  const long double cost = Args[0].Payload.Float, salvage = Args[1].Payload.Float,
                    life = Args[2].Payload.Float, period = Args[3].Payload.Float;
  const long double d = 1 - ReducedPower(salvage / cost, 1 / life);
  return ReducedPower(1 - d, period - 1) * d * cost;
}

// Periods are counted in 16 bits; a fractional period runs one more step than its whole
// part, so 2.5 gives the depreciation of the third period.
constexpr long double LastDdbPeriod = 32767;

void DdbProc(uint8_t, TExprValue* Args, TExprValue* Result, int16_t* Status, int32_t) {
  const long double period = Args[3].Payload.Float;
  if (period > LastDdbPeriod) {
    *Status = StatusOutOfRange;
    return;
  }
  StoreFloat(*Result, [&] {
    long double cost = Args[0].Payload.Float;
    const long double salvage = Args[1].Payload.Float, life = Args[2].Payload.Float;
    long double dep = 0;
    for (int16_t i = 0; period > i; ++i) {
      dep = cost * 2 / life;
      if (salvage > cost - dep) dep = cost - salvage;
      if (dep < 0) dep = 0;
      cost -= dep;
    }
    return dep;
  });
}

// Discounted cash flows: flows c1 .. ck at the ends of periods 1 .. k.
long double Npv(uint8_t ArgCount, const TExprValue* Args) {
  const long double growth = static_cast<long double>(Args[0].Payload.Float) + 1;
  long double sum = 0;
  for (int i = 1; i < ArgCount; ++i) sum += Args[i].Payload.Float / ReducedPower(growth, i);
  return sum;
}

// The flows of IRR with their present value and its Newton step, both in extended
// precision (no Power: the step needs every digit).
struct TCashFlows {
  const TExprValue* Flows;  // c1 .. ck
  int Count;

  long double Magnitude() const {
    long double sum = 0;
    for (int i = 0; i < Count; ++i) sum += std::fabs(Flows[i].Payload.Float);
    return sum;
  }
  // s = c1 + c2 v + .. + ck v^(k-1) and d = sum of i ci v^i, with v = 1 / (1 + r): the
  // present value is s v and its derivative -d v, so r + s / d is the Newton step.
  void Horner(long double Rate, long double& S, long double& D) const {
    const long double v = 1 / (Rate + 1);
    S = 0;
    D = 0;
    for (int i = Count; i >= 1; --i) {
      const long double c = Flows[i - 1].Payload.Float;
      S = S * v + c;
      D = (i * c + D) * v;
    }
  }
  long double PresentValue(long double Rate) const {
    long double s, d;
    Horner(Rate, s, d);
    return s / (Rate + 1);
  }
  // What must be zero at a root: the present value, or above a rate of 0 its value one
  // period on, s. Far above every root the present value fades towards 0 as each flow is
  // discounted away, and that must not pass for a root; s tends to c1 there instead.
  long double Residual(long double Rate) const {
    long double s, d;
    Horner(Rate, s, d);
    return Rate > 0 ? s : s / (Rate + 1);
  }
  long double Step(long double Rate) const {
    long double s, d;
    Horner(Rate, s, d);
    return std::fabs(d) < 1e-6L ? s * 1e-6L : s / d;
  }
};

// A rate that was found is stored; none found within the step bound is a domain error.
void StoreRate(bool Found, long double Rate, TExprValue* Result, int16_t* Status) {
  if (!Found) {
    *Status = StatusDomainError;
    return;
  }
  StoreFloat(*Result, [Rate] { return Rate; });
}

// Newton's method from the guess; then the bracketing search when its answer fails.
void IrrProc(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t* Status, int32_t) {
  const TCashFlows flows{Args + 1, ArgCount > 0 ? ArgCount - 1 : 0};
  const long double guess = ArgCount > 0 ? Args[0].Payload.Float : 0;
  auto step = [&flows](long double r) { return flows.Step(r); };
  auto presentValue = [&flows](long double r) { return flows.PresentValue(r); };
  auto residual = [&flows](long double r) { return flows.Residual(r); };
  int steps = MaxRateSteps;
  long double previous = guess;
  long double rate = previous + Probe(step, previous);
  --steps;
  while (std::fabs(rate - previous) > 1e-6L && steps > MaxRateSteps - MaxClassicSteps) {
    previous = rate;
    rate += Probe(step, rate);
    --steps;
  }
  if (!(std::fabs(rate - previous) > 1e-6L)) {  // settled: check the residual
    --steps;
    if (RateHolds(rate, Probe(residual, rate), flows.Magnitude())) {
      StoreRate(true, rate, Result, Status);
      return;
    }
  }
  long double root = 0;
  const bool found = BracketRate(presentValue, guess, steps, root);
  StoreRate(found, root, Result, Status);
}

// IRATE's function: what is left of the loan after its term at rate r, zero at the loan's
// rate. Near zero it takes the first-order form of FutureValue: without the payments'
// own interest term, (n - 1) r / 2, the root would come out about half the true rate.
struct TLoan {
  long double Periods, Amount, Present, Future;
  int Type;

  long double Magnitude() const {
    return std::fabs(Present) + std::fabs(Periods * Amount) + std::fabs(Future);
  }
  long double operator()(long double Rate) const {
    if (std::fabs(Rate) < SmallRate)
      return Present * (Periods * Rate + 1) +
             Amount * Periods * ((Periods - 1) * Rate / 2 + 1) * (Rate * Type + 1) + Future;
    const long double g = ReducedPower(Rate + 1, Periods);
    return Present * g + Amount * (1 / Rate + Type) * (g - 1) + Future;
  }
};

// The secant method from 0 and e^(1/n) - 1; then the bracketing search when its answer
// fails. A term of 0 divides by zero, as the first secant point does.
void IrateProc(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t* Status,
               int32_t) {
  const TLoan loan{Args[0].Payload.Float, Args[1].Payload.Float, Args[2].Payload.Float,
                   FloatAt(ArgCount, Args, 3), PositiveFlag(ArgCount, Args, 4)};
  ClearFloatFaults();
  long double r0 = 0, f0 = loan.Periods * loan.Amount + loan.Present + loan.Future;
  const long double start = std::expm1(1 / loan.Periods);
  RaiseFloatFaults();
  int steps = MaxRateSteps;
  long double r1 = start, f1 = Probe(loan, r1);
  --steps;
  while (std::fabs(f0 - f1) > 1e-6L && steps > MaxRateSteps - MaxClassicSteps) {
    const long double r2 = (f1 * r0 - f0 * r1) / (f1 - f0);
    r0 = r1;
    r1 = r2;
    f0 = f1;
    f1 = Probe(loan, r2);
    --steps;
  }
  const bool settled = !(std::fabs(f0 - f1) > 1e-6L);
  if (settled && RateHolds(r1, f1, loan.Magnitude())) {
    StoreRate(true, r1, Result, Status);
    return;
  }
  long double root = 0;
  const bool found = BracketRate(loan, start, steps, root);
  StoreRate(found, root, Result, Status);
}

constexpr const char* Float16 = "ffffffffffffffff";
constexpr auto F = TValueType::Float;

// Row order is registration order: never sort.
constexpr TBuiltinRow FinancialRows[] = {
    {BuiltinCterm, F, "fff", 3, &FinancialProc<Cterm>},
    {BuiltinDb, F, "ffff", 4, &FinancialProc<Db>},
    {BuiltinDdb, F, "ffff", 4, &DdbProc},
    {BuiltinFv, F, "fffi", 3, &FinancialProc<Fv>},
    {BuiltinFval, F, "ffffi", 3, &FinancialProc<Fval>},
    {BuiltinPmt, F, "fffi", 3, &FinancialProc<Pmt>},
    {BuiltinPaymt, F, "ffffi", 3, &FinancialProc<Paymt>},
    {BuiltinPpaymt, F, "fffffi", 4, &FinancialProc<Ppaymt>},
    {BuiltinIpaymt, F, "fffffi", 4, &FinancialProc<Ipaymt>},
    {BuiltinIrate, F, "ffffi", 3, &IrateProc},
    {BuiltinNper, F, "ffffi", 3, &FinancialProc<Nper>},
    {BuiltinPv, F, "fffi", 3, &FinancialProc<Pv>},
    {BuiltinPval, F, "ffffi", 3, &FinancialProc<Pval>},
    {BuiltinRate, F, "fff", 3, &FinancialProc<Rate>},
    {BuiltinSln, F, "fff", 3, &FinancialProc<Sln>},
    {BuiltinSyd, F, "fffi", 4, &FinancialProc<Syd>},
    {BuiltinTerm, F, "fff", 3, &FinancialProc<Term>},
    {BuiltinNpv, F, Float16, 2, &FinancialProc<Npv>},
    {BuiltinIrr, F, Float16, 2, &IrrProc},
};

}  // namespace

TRowSpan FinancialTableRows() { return RowsOf(FinancialRows); }

void RegisterFinancialFunctions() { RegisterRows(FinancialRows); }

}  // namespace kx
