// The main of every test program: runs the tests and, for each skipped test,
// leaves "<test>: <reason>" in a file of the folder $GLOWTAB_SKIP_LOG, which
// ctest prints at the end of its run (ctest itself shows no reasons).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class SkipRecorder : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const ::testing::TestResult* result = info.result();
    const char* folder = std::getenv("GLOWTAB_SKIP_LOG");
    if (result == nullptr || !result->Skipped() || folder == nullptr || *folder == '\0') return;
    std::string reason;
    for (int i = 0; i < result->total_part_count(); ++i) {
      const ::testing::TestPartResult& part = result->GetTestPartResult(i);
      if (part.skipped()) reason = part.message();
    }
    const std::string name = std::string(info.test_suite_name()) + "." + info.name();
    std::string fileName = name;
    for (char& c : fileName)
      if (c == '/') c = '_';
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::ofstream(std::string(folder) + "/" + fileName + ".txt")
        << name << ": " << (reason.empty() ? "(no reason given)" : reason) << "\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new SkipRecorder);
  return RUN_ALL_TESTS();
}
