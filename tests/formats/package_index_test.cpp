// The package's lookup index: every entry found by its exact (type, name) and nothing else,
// labels that differ only past a prefix, in high bytes or in where type ends and name begins; a
// label given twice refused by the index and by the writer; entries written in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formats/package.h"

namespace formats::package {
namespace {

struct Label {
  std::string type, name;
};

// A package of one entry per label, read back.
struct Built {
  std::vector<std::uint8_t> file;
  Package package;
};

// Each entry's data: its name, then its type.
std::string DataOf(const Label& l) {
  std::string data = l.name;
  data.append(l.type);
  return data;
}

Built Build(const std::vector<Label>& labels) {
  Built b;
  b.file = {0x7F, 'E', 'L', 'F'};
  Writer w([&b](const std::uint8_t* d, std::size_t n) {
    b.file.insert(b.file.end(), d, d + n);
    return true;
  });
  std::string why;
  for (const Label& l : labels) {
    const std::string data = DataOf(l);
    EXPECT_TRUE(w.Add(l.type, l.name, kDefaultLanguage, 0,
                      {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, &why))
        << why;
  }
  EXPECT_TRUE(w.Finish(&why)) << why;
  b.package = Read(b.file);
  return b;
}

// Each label is found, and its entry's bytes are its own.
void ExpectEachFound(const Built& b, const std::vector<Label>& labels) {
  ASSERT_EQ(b.package.status, Status::kValid) << b.package.problem;
  for (const Label& l : labels) {
    const Entry* e = Find(b.package, l.type, l.name);
    ASSERT_NE(e, nullptr) << l.type << "/" << l.name;
    EXPECT_EQ(e->type, l.type);
    EXPECT_EQ(e->name, l.name);
    const auto bytes = Bytes(b.file, *e);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), DataOf(l));
  }
}

const std::string kType = "RT_RCDATA";

TEST(PackageIndex, FindsExactLabelsOnly) {
  const std::vector<Label> labels = {
      {kType, "AB"},
      {kType, "ABC"},
      {kType, "B"},
      {kType, "\xC0\xC1"},  // CP1251 letters: above every ASCII byte
      {kType, std::string("A\0B", 3)},
      {"RT", "RCDATAX"},  // the same bytes as kType + "X" split elsewhere
      {kType, "X"},
      {"OTHER", "AB"},
  };
  const Built b = Build(labels);
  ExpectEachFound(b, labels);
  const struct {
    std::string type, name;
  } absent[] = {
      {kType, "A"},                     // a prefix of present names
      {kType, "ABCD"},                  // a present name as a prefix
      {kType, "ab"},                    // names match exactly, case included
      {kType, "\xC0"},                  // a high byte prefix
      {kType, std::string("A\0", 2)},   // a prefix ending in the zero byte
      {kType, ""},                      // empty
      {"RT", "RCDATAB"},                // another split of present bytes
      {"OTHER", "B"},                   // a name present under another type only
      {"RT_RCDATAX", ""},               // the type and name of another entry, run together
      {"ZZZ", "AB"},                    // a type after every present type
      {"", "AB"},                       // a type before every present type
  };
  for (const auto& a : absent) {
    EXPECT_EQ(Find(b.package, a.type, a.name), nullptr) << a.type << "/" << a.name;
  }
}

// Many entries added in a shuffled order: each is found (the order the index sorts by and the
// order it searches by must agree everywhere, not only on a few labels).
TEST(PackageIndex, FindsEveryEntryOfALargePackage) {
  std::vector<Label> labels;
  for (int i = 0; i < 5000; ++i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'F');
    if (i % 7 == 0) name += static_cast<char>(0x80 + i % 128);
    labels.push_back({i % 3 == 0 ? "T2" : kType, name});
  }
  std::shuffle(labels.begin(), labels.end(), std::mt19937(5));
  const Built b = Build(labels);
  ExpectEachFound(b, labels);
  EXPECT_EQ(Find(b.package, kType, "F5000"), nullptr);
  EXPECT_EQ(Find(b.package, kType, "F"), nullptr);
}

TEST(PackageIndex, EmptyPackageFindsNothing) {
  const Built b = Build({});
  ASSERT_EQ(b.package.status, Status::kValid) << b.package.problem;
  EXPECT_EQ(Find(b.package, kType, "RULES"), nullptr);
  EXPECT_EQ(Find(Package{}, kType, "RULES"), nullptr);
}

// Index refuses a (type, name) given twice, wherever the two lie in the list; the writer refuses
// the second Add of a label and accepts labels that only run together the same.
TEST(PackageIndex, LabelGivenTwice) {
  const struct Case {
    const char* what;
    std::vector<Label> labels;
    bool unique;
  } cases[] = {
      {"distinct", {{kType, "A"}, {kType, "B"}, {"T", "A"}}, true},
      {"same name, other type", {{kType, "A"}, {"T", "A"}}, true},
      {"same bytes split elsewhere", {{"AB", "C"}, {"A", "BC"}}, true},
      {"adjacent", {{kType, "A"}, {kType, "A"}}, false},
      {"far apart", {{kType, "A"}, {kType, "C"}, {"T", "B"}, {kType, "D"}, {kType, "A"}}, false},
      {"high bytes", {{kType, "\xC0"}, {kType, "B"}, {kType, "\xC0"}}, false},
  };
  for (const Case& c : cases) {
    std::vector<Entry> entries;
    for (const Label& l : c.labels) entries.push_back(Entry{l.type, l.name});
    std::vector<std::uint32_t> order;
    EXPECT_EQ(Index(entries, &order), c.unique) << c.what;

    Writer w([](const std::uint8_t*, std::size_t) { return true; });
    std::string why;
    bool all_added = true;
    for (const Label& l : c.labels) {
      all_added = w.Add(l.type, l.name, kDefaultLanguage, 0, {}, &why) && all_added;
    }
    EXPECT_EQ(all_added, c.unique) << c.what;
    if (!c.unique) {
      EXPECT_NE(why.find("twice"), std::string::npos) << c.what << ": " << why;
    }
  }
}

// An entry written in pieces is the entry written whole, and tiles the data like any other.
TEST(PackageIndex, EntryWrittenInPieces) {
  std::vector<std::uint8_t> file = {0x7F, 'E', 'L', 'F'};
  Writer w([&file](const std::uint8_t* d, std::size_t n) {
    file.insert(file.end(), d, d + n);
    return true;
  });
  const std::string parts[] = {"first ", "", "second ", "third"};
  std::string why;
  ASSERT_TRUE(w.Add(kType, "BEFORE", kDefaultLanguage, 0, std::vector<std::uint8_t>{1, 2}, &why));
  ASSERT_TRUE(w.Begin(kType, "PIECES", kDefaultLanguage, 0644, &why)) << why;
  EXPECT_FALSE(w.Begin(kType, "BEFORE", kDefaultLanguage, 0, &why)) << "a label given twice";
  for (const std::string& p : parts) {
    ASSERT_TRUE(w.Append({reinterpret_cast<const std::uint8_t*>(p.data()), p.size()}));
  }
  ASSERT_TRUE(w.End(&why)) << why;
  ASSERT_TRUE(w.Add(kType, "AFTER", kDefaultLanguage, 0, std::vector<std::uint8_t>{3}, &why));
  ASSERT_TRUE(w.Finish(&why)) << why;
  const Package p = Read(file);
  ASSERT_EQ(p.status, Status::kValid) << p.problem;
  const Entry* e = Find(p, kType, "PIECES");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->mode, 0644u);
  const auto bytes = Bytes(file, *e);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first second third");
  const Entry* after = Find(p, kType, "AFTER");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(Bytes(file, *after)[0], 3);
}

// A failed output fails the pieces and the End that follows them.
TEST(PackageIndex, PiecesToAFailedOutput) {
  Writer w([](const std::uint8_t*, std::size_t) { return false; });
  std::string why;
  ASSERT_TRUE(w.Begin(kType, "A", kDefaultLanguage, 0, &why));
  EXPECT_FALSE(w.Append(std::vector<std::uint8_t>{1}));
  EXPECT_FALSE(w.End(&why));
  EXPECT_EQ(why, "cannot write the package");
}

}  // namespace
}  // namespace formats::package
