// The value record: layout, makers, copies and ownership.
#include <gtest/gtest.h>

#include <cstring>

#include "support/unit_support.h"
#include "value/value.h"

namespace kx {
namespace {

// Pins down the ten-byte value record, two bytes of header and then eight of payload, and who
// frees the string behind it. Makers fill a record, CopyValue gives the copy storage of its own
// where the type has any, and FreeValue goes by the ownership flag. The last tests cover
// TPasString and TOwnedValue, which tie the same release to an object's lifetime.
TEST(ValueRecord, IsTenPackedBytes) {
  EXPECT_EQ(sizeof(TExprValue), 10u);
  EXPECT_EQ(offsetof(TExprValue, Payload), 2u);
}

TEST(ValueRecord, EmptyStringIsShared) {
  TExprValue a, b;
  MakeString(a, std::string_view(""));
  MakeString(b, SharedEmptyString);
  // EXPECT_EQ binds its arguments by reference, and a pointer at offset 2 of a packed record is
  // misaligned for that, hence Read.
  EXPECT_EQ(Read(a.Payload.String), SharedEmptyString);
  EXPECT_EQ(Read(b.Payload.String), SharedEmptyString);
  // Both records hold the same pointer, so FreeValue has to leave the shared string alone.
  FreeValue(a);
  FreeValue(b);
}

TEST(ValueRecord, CopyOfBorrowedStringOwnsSeparateStorage) {
  // A length byte, then the characters, with no terminating zero.
  const unsigned char text[] = {3, 'a', 'b', 'c'};
  TExprValue borrowed;
  InitValue(borrowed, TValueType::String);
  // Without the ownership flag FreeValue leaves the payload alone, which matters here because text
  // is a local array.
  borrowed.Flags = 0;
  borrowed.Payload.String = text;
  TExprValue copy;
  CopyValue(copy, borrowed);
  EXPECT_EQ(copy.Flags, FlagOwnsPayload);
  EXPECT_NE(Read(copy.Payload.String), text);
  EXPECT_EQ(TPasView(copy.Payload.String).View(), "abc");
  FreeValue(copy);
  FreeValue(borrowed);  // borrowed: nothing released
  EXPECT_EQ(text[1], 'a');
}

TEST(ValueRecord, CopyKeepsFlagsOfScalars) {
  TExprValue source, copy;
  MakeInteger(source, 7);
  source.Flags = 5;
  CopyValue(copy, source);
  EXPECT_EQ(copy.Flags, 5);
  // Compares all ten bytes, the unused payload bytes included.
  EXPECT_EQ(std::memcmp(&copy, &source, sizeof copy), 0);
}

TEST(ValueRecord, CopyOfNullStringIsSharedEmpty) {
  TExprValue source, copy;
  InitValue(source, TValueType::String);
  CopyValue(copy, source);
  EXPECT_EQ(Read(copy.Payload.String), SharedEmptyString);
  EXPECT_EQ(copy.Flags, FlagOwnsPayload);
}

TEST(ValueRecord, MakeStringCutsAt255) {
  TExprValue v;
  // The length is stored in one byte, so 300 characters are cut to 255.
  MakeString(v, std::string(300, 'x'));
  EXPECT_EQ(TPasView(v.Payload.String).Length(), 255);
  FreeValue(v);
}

TEST(ValueRecord, TypeFromLetterIgnoresCase) {
  EXPECT_EQ(TypeFromLetter('s'), TValueType::String);
  EXPECT_EQ(TypeFromLetter('S'), TValueType::String);
  EXPECT_EQ(TypeFromLetter('a'), TValueType::ANY);
  EXPECT_EQ(TypeFromLetter('X'), TValueType::NoValue);
  EXPECT_EQ(TypeFromLetter('\0'), TValueType::NoValue);
}

TEST(ValueRecord, MakersZeroTheBytesTheTypeDoesNotUse) {
  TExprValue v;
  // The fill makes any byte that MakeBoolean fails to write show up as 0xAB.
  std::memset(&v, 0xAB, sizeof v);
  MakeBoolean(v, 1);
  EXPECT_EQ(v.Flags, FlagOwnsPayload);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(v.Payload.Raw[i], 0) << i;
  MakeBOOL(v, 0xFFFF);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(v.Payload.Raw[i], 0) << i;
  MakeInteger(v, -1);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(v.Payload.Raw[i], 0) << i;
}

TEST(ValueRecord, CopiesOfPointerTypes) {
  char text[] = "abc";
  TExprValue source, copy;
  InitValue(source, TValueType::PChar);
  source.Flags = 0;  // a host's buffer
  source.Payload.PChar = text;
  CopyValue(copy, source);
  EXPECT_NE(Read(copy.Payload.PChar), text);
  EXPECT_STREQ(copy.Payload.PChar, "abc");
  EXPECT_EQ(copy.Flags, FlagOwnsPayload);
  FreeValue(copy);
  // Source can be overwritten without a free, since it only borrowed text.
  InitValue(source, TValueType::Object);
  source.Payload.Pointer = text;
  CopyValue(copy, source);  // carries no pointer it could not account for
  EXPECT_EQ(copy.Type, static_cast<uint8_t>(TValueType::Object));
  EXPECT_EQ(Read(copy.Payload.Pointer), nullptr);
  InitValue(source, TValueType::PChar);  // null buffer
  CopyValue(copy, source);
  // A null PChar stays null, unlike a null String, which becomes the shared empty string.
  EXPECT_EQ(Read(copy.Payload.PChar), nullptr);
  FreeValue(copy);
}

// Each holder frees its string once: a moved-from one is empty, a copy is its own, a
// released one is the caller's (the sanitizer build reports a double free or a leak).
TEST(OwnedString, MovesCopiesAndReleasesFreeEachStringOnce) {
  TPasString a("first text");
  TPasString b = std::move(a);
  EXPECT_EQ(a.Get(), SharedEmptyString);
  EXPECT_EQ(b.View(), "first text");
  TPasString c = b.Copy();
  EXPECT_NE(c.Get(), b.Get());
  c = std::move(b);  // c's own copy is freed
  EXPECT_EQ(c.View(), "first text");
  // Going through a reference avoids the compiler's warning about a plain self-move.
  TPasString& alias = c;
  c = std::move(alias);  // onto itself: kept
  EXPECT_EQ(c.View(), "first text");
  const unsigned char* given = c.Release();
  EXPECT_EQ(c.Get(), SharedEmptyString);
  EXPECT_EQ(TPasView(given).View(), "first text");
  // After Release the holder no longer frees the string, so the test must.
  FreePasString(given);
  EXPECT_EQ(TPasString("").Get(), SharedEmptyString);
  EXPECT_EQ(TPasString(std::string(300, 'x')).View().size(), MaxStringLength);
}

TEST(OwnedValue, ResetReleasesWhatItHeldAndKeepsTheNewRecord) {
  TOwnedValue held;
  MakeString(held.Get(), std::string_view("old"));
  TExprValue next;
  MakeString(next, std::string_view("new"));
  // Held takes over next's string, so next must not be freed as well.
  held.Reset(next);
  EXPECT_EQ(TPasView(held.Get().Payload.String).View(), "new");
  held.Reset();
  EXPECT_EQ(held.Get().Type, static_cast<uint8_t>(TValueType::NoValue));
}

}  // namespace
}  // namespace kx
