// Where every case must run (INSTALL_NO_SKIPS=1 in the environment, as scripts/test.sh sets it in
// CI, which has every tool and runs as root), a test program that skipped a case fails, naming
// each one with its reason: a skip must never pass unnoticed there. Elsewhere a skip stays a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class NoSkips : public testing::Environment {
 public:
  void TearDown() override {
    const char* wanted = std::getenv("INSTALL_NO_SKIPS");
    if (wanted == nullptr || std::string(wanted) != "1") return;
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    std::string skipped;
    for (int i = 0; i < run.total_test_suite_count(); ++i) {
      const testing::TestSuite& suite = *run.GetTestSuite(i);
      for (int j = 0; j < suite.total_test_count(); ++j) {
        const testing::TestInfo& test = *suite.GetTestInfo(j);
        const testing::TestResult& result = *test.result();
        if (!test.should_run() || !result.Skipped()) continue;
        skipped += std::string("\n  ") + suite.name() + "." + test.name();
        for (int k = 0; k < result.total_part_count(); ++k) {
          const testing::TestPartResult& part = result.GetTestPartResult(k);
          if (part.skipped() && part.message() != nullptr && *part.message() != '\0') {
            skipped += std::string(": ") + part.message();
          }
        }
      }
    }
    if (!skipped.empty()) {
      ADD_FAILURE() << "INSTALL_NO_SKIPS=1, yet these cases were skipped:" << skipped;
    }
  }
};

testing::Environment* const no_skips = testing::AddGlobalTestEnvironment(new NoSkips);

}  // namespace
