/*
 * Tests the CSV reader end to end and its parts. frame_from_bytes reads bytes into a DataFrame of
 * Float32 columns. Its ReadOptions set the block size and a second count that MatchTheSingleRead
 * calls pieces. columns_of turns a frame into a map of column name to value bits, checking each
 * column's name, dtype, shape and default labels on the way. The cases run over every entry of
 * kSmallBlocks, so results must not depend on where blocks cut the input. Failures are compared by
 * exact message, including record, line and byte. Lower-level tests drive Block, RecordEndScanner,
 * utf8_valid_prefix and FloatColumn directly.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <bit>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/table/csv/float_column.h"
#include "core/table/csv/read_csv.h"
#include "core/table/csv/records.h"
#include "core/table/csv/utf8.h"

namespace tarnix::table::csv {
namespace {

// column key -> values as bit patterns
using Columns = std::map<std::string, std::vector<std::uint32_t>>;

// Builds the comparison map and checks each column's metadata as a side effect, so every test that
// compares columns checks these too.
Columns columns_of(const DataFrame& frame) {
  Columns out;
  for (const auto& [key, column] : frame.columns()) {
    EXPECT_EQ(column.name(), key);
    EXPECT_EQ(column.dtype(), DType::Float32);
    // Every column is one-dimensional with row_count values, including zero for a frame with a
    // header only.
    EXPECT_EQ(column.data().shape(), Shape{frame.row_count()});
    EXPECT_EQ(column.labels().to_texts(), default_index_labels(frame.row_count()).to_texts());
    auto& bits = out[key];
    // Values are stored as bits so that NaN fields compare equal in the map comparison.
    for (float v : column.data().values<float>()) bits.push_back(std::bit_cast<std::uint32_t>(v));
  }
  return out;
}

constexpr std::uint32_t kNaN = 0x7FC00000;
constexpr std::uint32_t k1 = 0x3F800000, k2 = 0x40000000, k3 = 0x40400000, k4 = 0x40800000, k25 = 0x40200000;

struct ReadCase {
  const char* name;
  std::string bytes;
  Columns columns;
  // The row count is checked on its own, since a frame with no columns has no values to count rows
  // from.
  std::uint64_t rows;
};

// Shown in the test's name.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The default block, and blocks so small that records, quoted fields, CR LF
// pairs and the byte order mark are cut between them.
const ReadOptions kSmallBlocks[] = {{}, {1, 1}, {2, 1}, {3, 1}, {7, 1}};

class ReadBytes : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadBytes, GivesTheColumns) {
  const ReadCase& c = GetParam();
  // The same bytes are read with each block setting, and every read must give the same frame.
  for (const ReadOptions& options : kSmallBlocks) {
    // std::nullopt means the source never fails a read.
    auto frame = frame_from_bytes(c.bytes, std::nullopt, options);
    ASSERT_TRUE(frame.ok()) << frame.error().message << " block " << options.block_bytes;
    EXPECT_EQ(frame->row_count(), c.rows) << "block " << options.block_bytes;
    EXPECT_EQ(columns_of(*frame), c.columns) << "block " << options.block_bytes;
  }
}

// Empty lines are skipped, and the byte order mark is stripped only at the very start. An empty or
// nonnumeric field gives NaN. Text after a closing quote is joined on, so "\"1\"5" reads as 15
// (0x41700000). A repeated header name keeps the rightmost column, and an open quote at the end
// still gives its field.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadBytes,
    testing::Values(
        ReadCase{"empty", "", {}, 0}, ReadCase{"only_bom", "\xEF\xBB\xBF", {}, 0},
        ReadCase{"only_empty_lines", "\r\n\n\r", {}, 0},
        ReadCase{"header_only", "a,b", {{"a", {}}, {"b", {}}}, 0},
        ReadCase{"lf", "a,b\n1,2\n3,4\n", {{"a", {k1, k3}}, {"b", {k2, k4}}}, 2},
        ReadCase{"crlf", "a,b\r\n1,2\r\n3,4", {{"a", {k1, k3}}, {"b", {k2, k4}}}, 2},
        ReadCase{"cr", "a,b\r1,2\r3,4\r", {{"a", {k1, k3}}, {"b", {k2, k4}}}, 2},
        ReadCase{"empty_lines_between", "\n\na\n\n1\r\n\r\n\n3\n\n", {{"a", {k1, k3}}}, 2},
        ReadCase{"bom_is_not_in_the_name", "\xEF\xBB\xBFx\n1\n", {{"x", {k1}}}, 1},
        ReadCase{"bom_only_at_the_start", "\xEF\xBB\xBF\xEF\xBB\xBFx\n1\n", {{"\xEF\xBB\xBFx", {k1}}}, 1},
        ReadCase{"empty_fields", "a,b,c\n,,\n", {{"a", {kNaN}}, {"b", {kNaN}}, {"c", {kNaN}}}, 1},
        ReadCase{"empty_last_field_at_end", "a,b\n1,", {{"a", {k1}}, {"b", {kNaN}}}, 1},
        ReadCase{"quoted_number", "a\n\"2.5\"\n", {{"a", {k25}}}, 1},
        ReadCase{"quoted_comma_in_header", "\"x,y\",b\n1,2\n", {{"x,y", {k1}}, {"b", {k2}}}, 1},
        ReadCase{"quoted_comma_in_digits", "a\n\"1,5\"\n", {{"a", {kNaN}}}, 1},
        ReadCase{"quoted_line_ends", "\"a\nb\r\nc\",d\n1,2\n", {{"a\nb\r\nc", {k1}}, {"d", {k2}}}, 1},
        ReadCase{"doubled_quote", "\"a\"\"b\"\n1\n", {{"a\"b", {k1}}}, 1},
        ReadCase{"text_after_closing_quote", "\"a\"b\"c\n1\n", {{"ab\"c", {k1}}}, 1},
        ReadCase{"digits_after_closing_quote", "a\n\"1\"5\n", {{"a", {0x41700000}}}, 1},
        ReadCase{"quote_inside_plain_field", "a\"b\n1\n", {{"a\"b", {k1}}}, 1},
        ReadCase{"quoted_empty_line_is_a_record", "a\n\"\"\n1\n", {{"a", {kNaN, k1}}}, 2},
        ReadCase{"open_quote_at_end", "a,b\n1,\"2", {{"a", {k1}}, {"b", {k2}}}, 1},
        ReadCase{"repeated_header_keeps_the_rightmost", "a,b,a\n1,2,3\n", {{"a", {k3}}, {"b", {k2}}}, 1},
        ReadCase{"hash_is_ordinary", "#a\n#1\n", {{"#a", {kNaN}}}, 1},
        ReadCase{"blanks_are_kept", " a \n 1\n", {{" a ", {kNaN}}}, 1},
        ReadCase{"valid_utf8", "\xC3\xA9\n\xE2\x82\xAC\n", {{"\xC3\xA9", {kNaN}}}, 1},
        ReadCase{"nul_bytes", std::string("a\n\0\n", 4), {{"a", {kNaN}}}, 1}));

// Returns times copies of piece joined; zero times gives an empty string.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A record far longer than the small blocks: a quoted field of 4000 bytes
// with doubled quotes, commas and line ends (400 CR LF, 400 LF) inside; and
// its text.
const std::string kLongQuoted = "\"" + repeated("ab\"\"c,\r\nd\n", 400) + "\"";
// Holds the unquoted text of kLongQuoted: each doubled quote becomes one, and the outer quotes are
// dropped. That is 9 bytes a piece, 3600 in all, while kLongQuoted is 2 + 400 * 10 = 4002 bytes.
const std::string kLongText = repeated("ab\"c,\r\nd\n", 400);

// A 5000-digit run of leading zeros still parses. The long quoted text in a data field reads as
// NaN.
INSTANTIATE_TEST_SUITE_P(
    LongRecords, ReadBytes,
    testing::Values(ReadCase{"quoted_header", kLongQuoted + ",b\r\n1,2\n", {{kLongText, {k1}}, {"b", {k2}}}, 1},
                    ReadCase{"quoted_field", "a,b\n1," + kLongQuoted + "\n3,4\n", {{"a", {k1, k3}}, {"b", {kNaN, k4}}}, 2},
                    ReadCase{"quoted_number", "a\n\"" + repeated("0", 5000) + "2.5\"\n1\n", {{"a", {k25, k1}}}, 2},
                    ReadCase{"unquoted_number", "a,b\n" + repeated("0", 5000) + "1,2\n", {{"a", {k1}}, {"b", {k2}}}, 1},
                    ReadCase{"open_quote_to_the_end", "a\n\"" + repeated("x\"\"\n", 1000), {{"a", {kNaN}}}, 1}));

struct FailCase {
  const char* name;
  std::string bytes;
  const char* message;
  // Reading fails right after the bytes with this text.
  std::optional<std::string> read_error = std::nullopt;
};

// Shown in the test's name.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class ReadFailure : public testing::TestWithParam<FailCase> {};

// A read failure is met where a front-to-back read meets it: after the
// records that ended before it, in the header row while that has not ended.
TEST_P(ReadFailure, ReportsTheReadersText) {
  // Every failure must be a ValueError with the same message for every block size.
  const FailCase& c = GetParam();
  for (const ReadOptions& options : kSmallBlocks) {
    // c.read_error, when set, makes the source fail with that text after it has given all the
    // bytes.
    auto frame = frame_from_bytes(c.bytes, c.read_error, options);
    ASSERT_FALSE(frame.ok()) << "block " << options.block_bytes;
    EXPECT_EQ(frame.error().kind, ErrorKind::ValueError);
    EXPECT_EQ(frame.error().message, c.message) << "block " << options.block_bytes;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadFailure,
    testing::Values(
        FailCase{"fewer_fields", "a,b\n1,2\n3\n",
                 "Failed to read record: CSV error: record 2 (line: 3, byte: 8): found record with 1 fields, but the "
                 "previous record has 2 fields"},
        FailCase{"more_fields", "a,b\r\n1,2,3\r\n",
                 "Failed to read record: CSV error: record 1 (line: 2, byte: 5): found record with 3 fields, but the "
                 "previous record has 2 fields"},
        FailCase{"after_empty_lines_and_bom", "\xEF\xBB\xBF\n\na\r\r\n\n1,2\n",
                 "Failed to read record: CSV error: record 1 (line: 6, byte: 10): found record with 2 fields, but the "
                 "previous record has 1 fields"},
        FailCase{"line_ends_inside_quotes_count", "a\n\"x\ny\"\n1,2\n",
                 "Failed to read record: CSV error: record 2 (line: 4, byte: 8): found record with 2 fields, but the "
                 "previous record has 1 fields"},
        FailCase{"header_utf8", "a,b\xFF\n1,2\n",
                 "Failed to read headers: CSV parse error: record 0 (line 1, field: 1, byte: 0): invalid utf-8: "
                 "invalid UTF-8 in field 1 near byte index 1"},
        FailCase{"header_utf8_after_bom", "\xEF\xBB\xBF\xFF\n",
                 "Failed to read headers: CSV parse error: record 0 (line 1, field: 0, byte: 3): invalid utf-8: "
                 "invalid UTF-8 in field 0 near byte index 0"},
        FailCase{"record_utf8", "a,b\n1,2\n3,4\xC3\xA9\xE2\x82\n",
                 "Failed to read record: CSV parse error: record 2 (line 3, field: 1, byte: 8): invalid utf-8: "
                 "invalid UTF-8 in field 1 near byte index 3"},
        FailCase{"quoted_utf8_counts_unquoted_bytes", "a\n\"\"\"\xFF\"\n",
                 "Failed to read record: CSV parse error: record 1 (line 2, field: 0, byte: 2): invalid utf-8: "
                 "invalid UTF-8 in field 0 near byte index 1"},
        FailCase{"field_count_before_utf8", "a,b\n\xFF\n",
                 "Failed to read record: CSV error: record 1 (line: 2, byte: 4): found record with 1 fields, but the "
                 "previous record has 2 fields"}));

INSTANTIATE_TEST_SUITE_P(
    LongRecords, ReadFailure,
    testing::Values(
        FailCase{"after_a_long_field", "a,b\n1," + kLongQuoted + "\n\n5\n",
                 "Failed to read record: CSV error: record 2 (line: 804, byte: 4010): found record with 1 fields, but "
                 "the previous record has 2 fields"},
        FailCase{"after_a_long_header", kLongQuoted + ",b\n1\n",
                 "Failed to read record: CSV error: record 1 (line: 802, byte: 4005): found record with 1 fields, but "
                 "the previous record has 2 fields"},
        FailCase{"long_record_too_wide", "a\n\n" + kLongQuoted + ",1\n",
                 "Failed to read record: CSV error: record 1 (line: 3, byte: 3): found record with 2 fields, but the "
                 "previous record has 1 fields"},
        FailCase{"utf8_at_the_end_of_a_long_header", kLongQuoted + "\xFF\n",
                 "Failed to read headers: CSV parse error: record 0 (line 1, field: 0, byte: 0): invalid utf-8: invalid "
                 "UTF-8 in field 0 near byte index 3600"},
        FailCase{"read_failure_in_a_long_field", "a\n\"" + repeated("x\n", 2000),
                 "Failed to read record: Input/output error (os error 5)", "Input/output error (os error 5)"}));

// The same read failure gets a different prefix depending on whether the header row had ended when
// the read failed.
constexpr const char* kIo = "Input/output error (os error 5)";
constexpr const char* kHeaderIo = "Failed to read headers: Input/output error (os error 5)";
constexpr const char* kRecordIo = "Failed to read record: Input/output error (os error 5)";

// "only_empty_lines" fails while reading headers because no header has been found yet. "a,b\r" has
// ended its header, so it fails while reading records. A bad record that ends before the failure
// is reported instead of the failure.
INSTANTIATE_TEST_SUITE_P(
    Io, ReadFailure,
    testing::Values(FailCase{"nothing", "", kHeaderIo, kIo}, FailCase{"part_of_a_bom", "\xEF\xBB", kHeaderIo, kIo},
                    FailCase{"unfinished_header", "a,b", kHeaderIo, kIo},
                    FailCase{"only_empty_lines", "\n\r\n", kHeaderIo, kIo},
                    FailCase{"line_end_inside_quoted_header", "\"a\n", kHeaderIo, kIo},
                    FailCase{"after_the_header", "a,b\r", kRecordIo, kIo},
                    FailCase{"unfinished_record", "a,b\n1,2\n3", kRecordIo, kIo},
                    FailCase{"after_a_record", "a,b\n1,2\r\n", kRecordIo, kIo},
                    FailCase{"line_end_inside_quoted_field", "a\n\"x\ny", kRecordIo, kIo},
                    FailCase{"bad_record_before_the_failure", "a,b\n1\n3",
                             "Failed to read record: CSV error: record 1 (line: 2, byte: 4): found record with 1 "
                             "fields, but the previous record has 2 fields",
                             kIo}));

// Records, quoted fields (with line ends), CR LF pairs and the byte order mark
// cut at every place between blocks, and reads that return a few bytes at a
// time, as pipes do: the error keeps its record, line and byte.
TEST(ReadBlocks, AnErrorReadsTheSameWhereverABlockEnds) {
  const std::string text = "\xEF\xBB\xBF\r\na,\"b\r\nc\"\r\n\r\n1,\"2\"\"\"\r\n3,4\r\r\n\"5\n6\",7\n8\r\n";
  const std::string expected =
      "Failed to read record: CSV error: record 4 (line: 10, byte: 40): found record with 1 fields, but the previous "
      "record has 2 fields";
  // Blocks reach text.size() + 1, so the last one holds the whole input.
  for (std::size_t block = 1; block <= text.size() + 1; ++block) {
    // The chunk limits how many bytes one read returns. SIZE_MAX returns all that is left at once.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, SIZE_MAX}) {
      MemorySource source(text, std::nullopt, chunk);
      const auto frame = read_frame(source, {block, 1});
      ASSERT_FALSE(frame.ok());
      EXPECT_EQ(frame.error().message, expected) << "block " << block << ", chunk " << chunk;
    }
  }
}

// valid is the length of the longest valid prefix in bytes.
struct Utf8Case {
  const char* bytes;
  std::size_t valid;
};

// Shown in the test's name: bytes outside printable ASCII as \xHH.
void PrintTo(const Utf8Case& c, std::ostream* os) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  *os << '"';
  // Printing stops at the first NUL, so these byte strings cannot carry a NUL.
  for (const char* p = c.bytes; *p; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if (b >= 0x20 && b < 0x7F) {
      *os << *p;
    } else {
      *os << "\\x" << kHex[b >> 4] << kHex[b & 0xF];
    }
  }
  *os << "\" -> " << c.valid;
}

class Utf8Prefix : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Prefix, StopsAtTheFirstBadSequence) {
  EXPECT_EQ(utf8_valid_prefix(GetParam().bytes), GetParam().valid) << GetParam().bytes;
}

// "a\xC3" gives 1, because the truncated sequence is dropped whole. "x\xED\xA0\x80" gives 1 at the
// surrogate. "\xF0\x9F\x98\x80!" gives all 5.
INSTANTIATE_TEST_SUITE_P(Table, Utf8Prefix,
                         testing::Values(Utf8Case{"abc", 3}, Utf8Case{"a\xC3\xA9", 3}, Utf8Case{"a\xC3", 1},
                                         Utf8Case{"\xC0\x80", 0}, Utf8Case{"\xE0\x80\x80", 0},
                                         Utf8Case{"x\xED\xA0\x80", 1}, Utf8Case{"\xF4\x90\x80\x80", 0},
                                         Utf8Case{"\xF0\x9F\x98\x80!", 5}, Utf8Case{"\xF0\x9F\x98", 0},
                                         Utf8Case{"ab\x80", 2}, Utf8Case{"\xF5\x80\x80\x80", 0}));

// Reads in small blocks, split in pieces or not, give what one front-to-back
// read of the whole input gives, errors included.
TEST(ReadBlocks, MatchTheSingleRead) {
  // A fixed seed makes every round reproducible.
  std::mt19937_64 rng(7);
  const char* fields[] = {"1", "-2.5", "", "x", "1e3", "nan", "\xC3\xA9", "\"q,\r\n\"\"\"", "\xFF"};
  const char* ends[] = {"\n", "\r\n", "\r", "\n\n"};
  for (int round = 0; round < 300; ++round) {
    const bool quotes = round % 2 == 1;
    std::string text = rng() % 4 == 0 ? "\xEF\xBB\xBF" : "";
    text += "a,b\n";
    const int records = static_cast<int>(rng() % 40);
    for (int r = 0; r < records; ++r) {
      // About one record in fifty has one field, so field-count errors also appear.
      const int width = rng() % 50 == 0 ? 1 : 2;
      for (int f = 0; f < width; ++f) {
        if (f) text += ',';
        // Invalid UTF-8 in one field of four hundred or so.
        std::size_t pick = rng() % (quotes ? 9 : 7);
        if (pick == 8 && rng() % 4) pick = 0;
        text += fields[pick];
      }
      text += ends[rng() % 4];
    }
    // A block larger than the text, in one piece, reads everything at once and serves as the
    // reference.
    const auto single = frame_from_bytes(text, std::nullopt, {text.size() + 1, 1});
    for (std::size_t block : {1, 2, 3, 7, 64}) {
      for (std::size_t pieces : {1, 2, 3, 7}) {
        const auto split = frame_from_bytes(text, std::nullopt, {block, pieces});
        // Split and single reads must agree on success, and then on columns and rows or on the
        // exact error text.
        ASSERT_EQ(single.ok(), split.ok()) << text;
        if (single.ok()) {
          EXPECT_EQ(columns_of(*split), columns_of(*single));
          EXPECT_EQ(split->row_count(), single->row_count());
        } else {
          EXPECT_EQ(split.error().message, single.error().message) << text;
        }
      }
    }
  }
}

// A block grown a block at a time for a long record keeps its bytes, and goes
// back to the usual size when it is next restarted.
TEST(ReadBlocks, AGrownBlockGoesBackToItsSize) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  // 24 blocks plus 5 bytes, patterned by i % 251. 251 does not divide the block size, so a byte
  // moved by a whole block would show.
  std::string bytes(24 * kBlock + 5, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  MemorySource source(bytes);
  Block block;
  // usual is the capacity restart gives, recorded for the last check.
  ASSERT_TRUE(restart(block, kBlock));
  const std::size_t usual = block.data.capacity();
  fill(block, source, kBlock);
  // While more input remains, the block grows by one block and is filled again, so it ends up
  // holding the whole input as one unbroken record.
  while (block.more()) {
    ASSERT_TRUE(reserve(block, kBlock));
    fill(block, source, kBlock);
  }
  ASSERT_EQ(std::string_view(block.at(block.begin), block.end - block.begin), bytes);
  EXPECT_GT(block.data.capacity(), bytes.size());
  // Restarting shrinks the grown block back to the capacity it started with.
  ASSERT_TRUE(restart(block, kBlock));
  EXPECT_EQ(block.data.capacity(), usual);
}

// Small blocks through long quoted fields of different lengths: a block grown
// for a 2 MiB field, then shrunk back at its restart, is grown again for a
// shorter one, and so on, as the blocks take turns.
TEST(ReadBlocks, BlocksGrownShrunkAndGrownAgainKeepEveryRecord) {
  // 2 << 20 is 2 MiB of x inside quotes, far longer than the 1000-byte blocks.
  const std::string long_field = "\"" + std::string(2 << 20, 'x') + "\"\n";
  const std::string mid_field = "\"" + std::string(300'000, 'y') + "\"\n";
  std::string bytes = "a\n" + long_field;
  // The opening long field is text, so the first row is NaN.
  std::vector<std::uint32_t> expected = {kNaN};
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 3000; ++i) bytes += "1\n";
    bytes += mid_field + "2\n" + long_field + "3\n";
    expected.insert(expected.end(), 3000, k1);
    // Each round adds 3000 ones, then NaN for the mid field, 2, NaN for the long field, and 3.
    // That is 1 + 6 * 3004 = 18025 rows.
    expected.insert(expected.end(), {kNaN, k2, kNaN, k3});
  }
  ReadOptions options;
  options.block_bytes = 1000;
  auto frame = frame_from_bytes(bytes, std::nullopt, options);
  ASSERT_TRUE(frame.ok()) << frame.error().message;
  EXPECT_EQ(frame->row_count(), expected.size());
  EXPECT_EQ(columns_of(*frame), (Columns{{"a", expected}}));
}

struct RecordEndCase {
  const char* name;
  std::string bytes;  // from a record's first byte
  std::size_t end;    // just past the line end that ends the record; 0: none
};

// Shown in the test's name.
void PrintTo(const RecordEndCase& c, std::ostream* os) { *os << c.name; }

class RecordEnd : public testing::TestWithParam<RecordEndCase> {};

// Given a byte at a time (so that every pair of bytes, a doubled quote
// included, is cut apart), the scanner sees the end where the whole record shows it.
TEST_P(RecordEnd, IsFoundWhereverTheBytesAreCut) {
  const RecordEndCase& c = GetParam();
  const char* begin = c.bytes.data();
  // One scan over the whole record must agree on whether any end exists.
  EXPECT_EQ(RecordEndScanner().scan(begin, begin + c.bytes.size()), c.end != 0);
  RecordEndScanner scanner;
  std::size_t found = 0;
  // A single scanner sees longer and longer prefixes, so it must keep its quote state between
  // calls. The first k that reports an end is compared to c.end.
  for (std::size_t k = 1; k <= c.bytes.size() && found == 0; ++k) {
    if (scanner.scan(begin, begin + k)) found = k;
  }
  EXPECT_EQ(found, c.end);
}

// After a closing quote, a later quote does not reopen quoting, so "\"a\"b\"c\n" ends at 7. A
// doubled quote keeps a field open, so "open_quote" never ends.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordEnd,
    testing::Values(RecordEndCase{"plain", "1,2\n3", 4}, RecordEndCase{"cr_lf", "1,2\r\n", 4},
                    RecordEndCase{"empty_fields", ",,\r", 3}, RecordEndCase{"no_line_end", "1,2", 0},
                    RecordEndCase{"line_ends_inside_quotes", "\"a\r\nb\n\",c\nd", 10},
                    RecordEndCase{"doubled_quote_before_line_end", "\"a\"\"\n\"\n", 7},
                    RecordEndCase{"closing_quote_before_line_end", "\"a\"\n", 4},
                    RecordEndCase{"text_after_closing_quote", "\"a\"b\"c\n", 7},
                    RecordEndCase{"quote_inside_unquoted_field", "a\"b\nc\"\n", 4},
                    RecordEndCase{"quoted_second_field", "1,\"\n\",\"\"\n", 9},
                    RecordEndCase{"open_quote", "\"a\n\"\"\n", 0}, RecordEndCase{"lone_quote", "\"", 0}));

// A column keeps its values across the move from the heap to a mapping of its own.
TEST(FloatColumnTest, KeepsItsValuesAsItGrows) {
  FloatColumn column;
  // 700000 floats of 4 bytes each are 2.8 MB, enough to move the column off the heap.
  constexpr std::size_t kCount = 700'000;  // 2.8 MB
  for (std::size_t i = 0; i < kCount; ++i) column.push_back(static_cast<float>(i));
  const std::vector<float> more = {-1.0f, -2.0f};
  // After two values are appended and one popped, -1 is last, at index kCount.
  column.append(more);
  column.pop_back();
  ASSERT_EQ(column.size(), kCount + 1);
  for (std::size_t i = 0; i < kCount; ++i) ASSERT_EQ(column.values()[i], static_cast<float>(i));
  EXPECT_EQ(column.values()[kCount], -1.0f);
  // Releasing the front half leaves later values at their old indexes: index 351024 still reads
  // 351024.
  column.release_front(kCount / 2);
  EXPECT_EQ(column.values()[kCount / 2 + 1024], static_cast<float>(kCount / 2 + 1024));
}

}  // namespace
}  // namespace tarnix::table::csv
