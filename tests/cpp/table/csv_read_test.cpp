#include <gtest/gtest.h>

#include <ostream>

#include <bit>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/table/csv/read_csv.h"
#include "core/table/csv/utf8.h"

namespace tarnix::table::csv {
namespace {

// column key -> values as bit patterns
using Columns = std::map<std::string, std::vector<std::uint32_t>>;

Columns columns_of(const DataFrame& frame) {
  Columns out;
  for (const auto& [key, column] : frame.columns()) {
    EXPECT_EQ(column.name(), key);
    EXPECT_EQ(column.dtype(), DType::Float32);
    EXPECT_EQ(column.data().shape(), Shape{frame.row_count()});
    EXPECT_EQ(column.labels().to_texts(), default_index_labels(frame.row_count()).to_texts());
    auto& bits = out[key];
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
  std::uint64_t rows;
};

// Shown in the test's name.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadBytes : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadBytes, GivesTheColumns) {
  const ReadCase& c = GetParam();
  auto frame = frame_from_bytes(c.bytes);
  ASSERT_TRUE(frame.ok()) << frame.error().message;
  EXPECT_EQ(frame->row_count(), c.rows);
  EXPECT_EQ(columns_of(*frame), c.columns);
}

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

struct FailCase {
  const char* name;
  std::string bytes;
  const char* message;
};

// Shown in the test's name.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class ReadFailure : public testing::TestWithParam<FailCase> {};

TEST_P(ReadFailure, ReportsTheReadersText) {
  const FailCase& c = GetParam();
  auto frame = frame_from_bytes(c.bytes);
  ASSERT_FALSE(frame.ok());
  EXPECT_EQ(frame.error().kind, ErrorKind::ValueError);
  EXPECT_EQ(frame.error().message, c.message);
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

TEST(ReadFailure, AReadErrorIsMetWhereTheUnfinishedRecordBegins) {
  const std::optional<std::string> io = "Input/output error (os error 5)";
  EXPECT_EQ(frame_from_bytes("a,b", io).error().message, "Failed to read headers: Input/output error (os error 5)");
  EXPECT_EQ(frame_from_bytes("a,b\n1,2\n3", io).error().message,
            "Failed to read record: Input/output error (os error 5)");
  EXPECT_EQ(frame_from_bytes("a,b\n1\n3", io).error().message,
            "Failed to read record: CSV error: record 1 (line: 2, byte: 4): found record with 1 fields, but the "
            "previous record has 2 fields");
}

struct Utf8Case {
  const char* bytes;
  std::size_t valid;
};

// Shown in the test's name: bytes outside printable ASCII as \xHH.
void PrintTo(const Utf8Case& c, std::ostream* os) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  *os << '"';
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

INSTANTIATE_TEST_SUITE_P(Table, Utf8Prefix,
                         testing::Values(Utf8Case{"abc", 3}, Utf8Case{"a\xC3\xA9", 3}, Utf8Case{"a\xC3", 1},
                                         Utf8Case{"\xC0\x80", 0}, Utf8Case{"\xE0\x80\x80", 0},
                                         Utf8Case{"x\xED\xA0\x80", 1}, Utf8Case{"\xF4\x90\x80\x80", 0},
                                         Utf8Case{"\xF0\x9F\x98\x80!", 5}, Utf8Case{"\xF0\x9F\x98", 0},
                                         Utf8Case{"ab\x80", 2}, Utf8Case{"\xF5\x80\x80\x80", 0}));

// The split read gives what the front-to-back read gives, errors included.
TEST(ReadSplit, MatchesTheSingleRead) {
  std::mt19937_64 rng(7);
  const char* fields[] = {"1", "-2.5", "", "x", "1e3", "nan", "\xC3\xA9", "\xFF"};
  for (int round = 0; round < 200; ++round) {
    std::string text = "a,b\n";
    const int records = static_cast<int>(rng() % 40);
    for (int r = 0; r < records; ++r) {
      const int width = rng() % 50 == 0 ? 1 : 2;
      for (int f = 0; f < width; ++f) {
        if (f) text += ',';
        // Invalid UTF-8 in one field of four hundred or so.
        const std::size_t pick = rng() % 8;
        text += pick == 7 && rng() % 4 ? fields[0] : fields[pick];
      }
      const char* ends[] = {"\n", "\r\n", "\r", "\n\n"};
      text += ends[rng() % 4];
    }
    const auto single = frame_from_bytes(text, std::nullopt, 1);
    for (std::size_t pieces : {2, 3, 7}) {
      const auto split = frame_from_bytes(text, std::nullopt, pieces);
      ASSERT_EQ(single.ok(), split.ok()) << text;
      if (single.ok()) {
        EXPECT_EQ(columns_of(*split), columns_of(*single));
        EXPECT_EQ(split->row_count(), single->row_count());
      } else {
        EXPECT_EQ(split.error().message, single.error().message);
      }
    }
  }
}

}  // namespace
}  // namespace tarnix::table::csv
