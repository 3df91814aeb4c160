// --csv: the formulas compiled once, then run for every row of a CSV file.
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "csv_columns.h"
#include "csv_table.h"
#include "modes.h"

namespace kexla {

namespace {

// The formulas read the cells through the host variable callbacks, borrowing the row's
// storage. The callbacks' cookie is 32 bits, so the table and the row are reached
// through here, for as long as a TCallbackTables lives.
const TCsvTable* Table = nullptr;
const TCsvRow* CurrentRow = nullptr;

struct TCallbackTables {
  TCallbackTables(const TCsvTable& TableRead, const TCsvRow& Row) {
    Table = &TableRead;
    CurrentRow = &Row;
  }
  ~TCallbackTables() {
    Table = nullptr;
    CurrentRow = nullptr;
  }
};

constexpr int16_t StatusUnknownIdentifier = 5;
constexpr int16_t StatusConversionError = 32;

// While a formula compiles, the columns it reads, for its column form.
std::vector<TColumnUse>* ColumnsRead = nullptr;

int16_t FindColumn(const char* Name, uint8_t* VarType, int32_t* Data, int32_t) {
  if (Name == nullptr || Table == nullptr) return StatusUnknownIdentifier;
  const int column = FindCsvColumn(*Table, Name);
  if (column < 0) return StatusUnknownIdentifier;
  if (ColumnsRead != nullptr) ColumnsRead->emplace_back(Name, column);
  *VarType = Table->Columns[static_cast<size_t>(column)].Type;
  *Data = column;
  return 1;
}

int16_t GetColumn(const char*, TExprValue* Value, int32_t Data, int32_t) {
  if (CurrentRow == nullptr || Data < 0 || static_cast<size_t>(Data) >= CurrentRow->Size())
    return StatusUnknownIdentifier;
  const size_t column = static_cast<size_t>(Data);
  if (!CurrentRow->Valid(column)) return StatusConversionError;  // empty or not of the type
  *Value = CurrentRow->Cell(column);
  Value->Flags &= static_cast<uint8_t>(~KX_OWNS_PAYLOAD);  // borrowed: the row keeps it
  return 1;
}

// The whole input in one buffer, with a spare byte past its end for the reader: read in
// large pieces straight into it, sized from the file's length where it has one.
bool ReadAll(const std::string& File, std::vector<char>& Text) {
  const int fd = File == "-" ? STDIN_FILENO : open(File.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  size_t room = 1 << 20;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    room = static_cast<size_t>(info.st_size) + 1;
  Text.resize(room);
  size_t size = 0;
  bool ok = true;
  for (;;) {
    if (Text.size() - size < 2) Text.resize(Text.size() * 2);
    const ssize_t got = read(fd, Text.data() + size, Text.size() - size - 1);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;
      break;
    }
    size += static_cast<size_t>(got);
  }
  if (fd != STDIN_FILENO) close(fd);
  Text.resize(size + 1);
  return ok;
}

// A -D variable named like a column would hide it (own variables are found first).
bool DefinesHideNoColumn(const TOptions& Options, const TCsvTable& TableRead) {
  for (const TDefine& define : Options.Defines) {
    if (FindCsvColumn(TableRead, define.Name) < 0) continue;
    std::fprintf(stderr,
                 "kexla: -D %s: %s is a column of %s; a variable of that name would hide "
                 "it on every row\nTry 'kexla --help'.\n",
                 define.Name.c_str(), define.Name.c_str(), Options.CsvFile.c_str());
    return false;
  }
  return true;
}

bool MentionsDraws(const std::string& Text) {
  std::string upper(Text);
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (const char* word : {"RAND", "NOW", "TODAY", "TIMENOW"})
    if (upper.find(word) != std::string::npos) return true;
  return false;
}

// Column forms evaluate one formula over a block before the next, and each evaluates
// the -D formulas once more: where that could change what is drawn from the random
// generator or the clock (or in which order), every formula runs row by row.
bool BlocksKeepDraws(const TOptions& Options) {
  for (const TDefine& define : Options.Defines)
    if (MentionsDraws(define.Formula)) return false;
  if (Options.Positionals.size() < 2) return true;
  for (const std::string& formula : Options.Positionals)
    if (MentionsDraws(formula)) return false;
  return true;
}

constexpr size_t BlockRows = 4096;

// A column form's row that it leaves to the row-by-row handle, to be evaluated when the
// block is written (no status of the library is 0).
constexpr int16_t StatusLater = 0;

// How many threads evaluate the blocks: one unless every formula has a column form,
// none draws on the random generator or the clock (whose order threads would change) and
// there are blocks enough to share.
size_t Threads(const TOptions& Options,
               const std::vector<std::unique_ptr<TCsvColumnFormula>>& ColumnForms,
               size_t Blocks) {
  for (const auto& form : ColumnForms)
    if (form == nullptr) return 1;
  for (const std::string& formula : Options.Positionals)
    if (MentionsDraws(formula)) return 1;
  const size_t cores = std::thread::hardware_concurrency();
  return std::min({Blocks, cores, size_t{4}});
}

// The results go out through one large buffer.
class TOutput {
 public:
  explicit TOutput(char Separator) : Delimiter(Separator), Writer(Separator) {
    Text.reserve(Room + 4096);
  }
  ~TOutput() { Flush(); }
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;

  void Field(size_t Index, std::string_view Field) {
    if (Index > 0) Text += Delimiter;
    Writer.Append(Text, Field);
  }
  void EndRecord() {
    Text += '\n';
    if (Text.size() >= Room) Flush();
  }
  // Whole lines, already written as CSV.
  void Lines(std::string_view Lines) {
    Text.append(Lines);
    if (Text.size() >= Room) Flush();
  }
  void Flush() {
    std::fwrite(Text.data(), 1, Text.size(), stdout);
    Text.clear();
  }

 private:
  static constexpr size_t Room = 1 << 20;
  char Delimiter;
  TCsvWriter Writer;
  std::string Text;
};

}  // namespace

int RunCsv(const TOptions& Options) {
  std::vector<char> text;
  if (!ReadAll(Options.CsvFile, text)) {
    std::fprintf(stderr, "kexla: cannot read '%s'\n", Options.CsvFile.c_str());
    return ExitUsage;
  }
  TCsvTable table;
  // Only the columns the formulas name are typed and converted.
  const std::vector<std::string> wanted = HostNamesUsed(Options.Positionals);
  TCsvOptions reading = Options.Csv;
  reading.Wanted = &wanted;
  std::string error;
  if (!ReadCsvTable(std::move(text), reading, table, error)) {
    std::fprintf(stderr, "kexla: %s: %s\n", Options.CsvFile.c_str(), error.c_str());
    return ExitUsage;
  }
  if (!DefinesHideNoColumn(Options, table)) return ExitUsage;
  TCsvRow row;
  const TCallbackTables tables(table, row);

  int exitStatus = ExitOk;
  std::vector<std::unique_ptr<TCalculator>> formulas;
  std::vector<std::unique_ptr<TCsvColumnFormula>> columnForms;
  std::vector<bool> compiled;
  std::vector<std::vector<TColumnUse>> uses;  // the columns each formula reads
  const bool blocks = BlocksKeepDraws(Options);
  for (const std::string& formula : Options.Positionals) {
    formulas.push_back(std::make_unique<TCalculator>());
    TCalculator& calculator = *formulas.back();
    calculator.SetShortest(Options.Shortest);
    // Own variables first: while the find callback is installed no new one can be made.
    bool ok = calculator.Valid() && ApplyDefines(Options, calculator);
    if (!ok) return ExitFailed;
    KXSETVARIABLECALLBACKS(calculator.Expression(), &FindColumn, &GetColumn, nullptr, 0);
    TFailure failure;
    std::vector<TColumnUse> read;
    ColumnsRead = &read;
    ok = calculator.Compile(formula, failure);
    ColumnsRead = nullptr;
    if (!ok) {
      failure.Context = "formula " + std::to_string(compiled.size() + 1);
      ReportFailure(failure);
      exitStatus = ExitFailed;
    }
    compiled.push_back(ok);
    uses.push_back(read);
    auto form = std::make_unique<TCsvColumnFormula>();
    if (!(ok && blocks && form->Prepare(Options, formula, read, table))) form.reset();
    columnForms.push_back(std::move(form));
  }

  TOutput out(table.Delimiter);
  for (size_t f = 0; f < Options.Positionals.size(); ++f) out.Field(f, Options.Positionals[f]);
  out.EndRecord();

  // One formula on one row through the row-by-row handle.
  TResult result;
  auto runRow = [&](size_t f, size_t Row) -> int16_t {
    result.Text.clear();
    if (!compiled[f] || !table.Whole(Row)) return 1;
    row.Load(table, Row);
    TFailure failure;
    const int16_t status = formulas[f]->Run(false, result, failure) ? 1 : failure.Status;
    row.Release();
    return status;
  };
  // A block's lines in order, with the reports of its failures; rows a column form left
  // for later are evaluated here, in their turn.
  std::vector<std::string_view> texts(formulas.size());
  std::vector<int16_t> statuses(formulas.size());
  std::vector<std::string> later(formulas.size());
  auto writeBlock = [&](size_t First, size_t Count, const std::vector<TBlockResults>& Results) {
    for (size_t r = 0; r < Count; ++r) {
      const bool whole = table.Whole(First + r);
      bool failed = !whole;
      for (size_t f = 0; f < formulas.size(); ++f) {
        texts[f] = Results[f].Text(r);
        statuses[f] = Results[f].Status(r);
        if (statuses[f] == StatusLater) {
          statuses[f] = runRow(f, First + r);
          later[f] = result.Text;
          texts[f] = later[f];
        }
        failed = failed || statuses[f] != 1;
      }
      if (failed) {
        // Reports and results stay in order where both go to one place.
        out.Flush();
        std::fflush(stdout);
        const std::string where = "row " + std::to_string(First + r + 2);  // header: row 1
        if (!whole)
          std::fprintf(stderr, "kexla: %s: %zu fields where the header has %zu\n",
                       where.c_str(), table.Widths[First + r], table.Columns.size());
        for (size_t f = 0; f < formulas.size(); ++f) {
          if (statuses[f] == 1) continue;
          TFailure failure;
          failure.Status = statuses[f];
          failure.Formula = Options.Positionals[f];
          failure.Context = where;
          ReportFailure(failure);
        }
        exitStatus = ExitFailed;
      }
      for (size_t f = 0; f < formulas.size(); ++f) out.Field(f, texts[f]);
      out.EndRecord();
    }
  };
  auto blockRows = [&](size_t Block) {
    return std::min(BlockRows, table.Rows() - Block * BlockRows);
  };
  const size_t blockCount = (table.Rows() + BlockRows - 1) / BlockRows;

  const size_t threads = Threads(Options, columnForms, blockCount);
  if (threads > 1) {
    // Each thread has column forms of its own (a handle is used by one thread at a time)
    // and evaluates every threads-th block into the next free one of twice as many
    // result slots; the blocks are written in order as they are done.
    std::vector<std::vector<std::unique_ptr<TCsvColumnFormula>>> forms(threads);
    for (size_t t = 0; t < threads; ++t) {
      for (size_t f = 0; f < formulas.size(); ++f) {
        forms[t].push_back(t == 0 ? std::move(columnForms[f])
                                  : std::make_unique<TCsvColumnFormula>());
        if (t > 0 && !forms[t][f]->Prepare(Options, Options.Positionals[f], uses[f], table))
          return ExitFailed;  // it was prepared once already: only resources run out here
      }
    }
    const size_t slotCount = 2 * threads;
    std::vector<std::vector<TBlockResults>> slots(slotCount,
                                                  std::vector<TBlockResults>(formulas.size()));
    // A block without failures and rows left for later is written as lines by its thread.
    std::vector<std::string> lines(slotCount);
    const TCsvWriter writer(table.Delimiter);
    std::vector<size_t> done(slotCount, SIZE_MAX);  // the block each slot holds
    size_t written = 0;
    std::mutex lock;
    std::condition_variable changed;
    auto evaluate = [&](size_t t) {
      for (size_t b = t; b < blockCount; b += threads) {
        {
          std::unique_lock<std::mutex> held(lock);
          changed.wait(held, [&] { return b < written + slotCount; });  // its slot is free
        }
        std::vector<TBlockResults>& slot = slots[b % slotCount];
        bool clean = true;
        for (size_t f = 0; f < formulas.size(); ++f) {
          slot[f].Clear();
          forms[t][f]->Evaluate(table, b * BlockRows, blockRows(b), [&slot, &clean, f](size_t) {
            slot[f].Add({}, StatusLater);
            clean = false;
          }, slot[f]);
        }
        std::string& blockLines = lines[b % slotCount];
        blockLines.clear();
        for (size_t r = 0; r < blockRows(b) && clean; ++r) {
          for (size_t f = 0; f < formulas.size(); ++f) {
            clean = clean && slot[f].Status(r) == 1;
            if (f > 0) blockLines += table.Delimiter;
            writer.Append(blockLines, slot[f].Text(r));
          }
          blockLines += '\n';
        }
        if (!clean) blockLines.clear();
        {
          const std::lock_guard<std::mutex> held(lock);
          done[b % slotCount] = b;
        }
        changed.notify_all();
      }
    };
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t) workers.emplace_back(evaluate, t);
    for (size_t b = 0; b < blockCount; ++b) {
      {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return done[b % slotCount] == b; });
      }
      if (!lines[b % slotCount].empty())
        out.Lines(lines[b % slotCount]);
      else
        writeBlock(b * BlockRows, blockRows(b), slots[b % slotCount]);
      {
        const std::lock_guard<std::mutex> held(lock);
        written = b + 1;
      }
      changed.notify_all();
    }
    for (std::thread& worker : workers) worker.join();
    return exitStatus;
  }

  // A block of rows at a time: each formula over the block (through its column form when
  // it has one, with the rows it cannot take run row by row in their turn), then the
  // block's lines in order.
  std::vector<TBlockResults> results(formulas.size());
  for (size_t b = 0; b < blockCount; ++b) {
    const size_t first = b * BlockRows, count = blockRows(b);
    for (size_t f = 0; f < formulas.size(); ++f) {
      results[f].Clear();
      auto rowByRow = [&](size_t r) {
        const int16_t status = runRow(f, first + r);
        results[f].Add(result.Text, status);
      };
      if (columnForms[f] != nullptr) {
        columnForms[f]->Evaluate(table, first, count, rowByRow, results[f]);
      } else {
        for (size_t r = 0; r < count; ++r) rowByRow(r);
      }
    }
    writeBlock(first, count, results);
  }
  return exitStatus;
}

}  // namespace kexla
