// One verification of a document's text in memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "lsp/document_analysis.hpp"
#include "support/run_fixture.hpp"

namespace zelt::lsp {
namespace {

namespace fs = std::filesystem;

struct DocumentAnalysis : ::testing::Test {
    DocumentAnalysis() { fs::create_directories(dir.file("LIB/QRPGSRC")); }
    std::shared_ptr<analysis_result> verify(const std::string& text, run_stopper& stopper) {
        verification_request r;
        r.uri = "file://" + dir.file("LIB/QRPGSRC/PGM.rpg");
        r.version = 3;
        r.text = split_lines(text);
        r.document_path = dir.file("LIB/QRPGSRC/PGM.rpg");
        r.source_name = r.document_path;
        r.workspace_folder = dir.path();
        r.catalog = test::project_catalog();
        return verify_document(r, stopper);
    }
    std::shared_ptr<analysis_result> verify(const std::string& text) {
        run_stopper stopper;
        return verify(text, stopper);
    }
    test::scratch_dir dir;
};

TEST_F(DocumentAnalysis, TheTextInMemoryIsVerifiedAndWhatTheHostWasAskedIsKept) {
    dir.write("LIB/QRPGSRC/CPY.rpg", "     C* shared\n");
    auto r = verify("     H\n     C/COPY CPY\n     C/COPY MISSING\n     X\n" + test::program_end + "\n");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ran);
    EXPECT_EQ(r->version, 3);
    ASSERT_EQ(r->diagnostics.size(), 2u);
    EXPECT_EQ(r->diagnostics[0].number, 26);
    EXPECT_EQ(r->diagnostics[0].line, 3u);
    EXPECT_EQ(r->diagnostics[1].number, 9);
    EXPECT_TRUE(r->dependencies.uses(dir.file("LIB/QRPGSRC/CPY.rpg")));
    EXPECT_TRUE(r->dependencies.uses(dir.file("LIB/QRPGSRC/MISSING.rpg")));  // found once it is there
    EXPECT_FALSE(r->dependencies.uses(dir.file("LIB/QRPGSRC/OTHER.rpg")));
}

TEST_F(DocumentAnalysis, AStopRequestEndsTheRun) {
    std::string text = "     H\n";
    for (int i = 0; i < 5000; ++i) text += "     X\n";
    run_stopper stopper;
    stopper.stop();  // a newer version came before the run got far
    auto r = verify(text, stopper);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->stopped);
    EXPECT_EQ(r->outcome.code, 10);
    EXPECT_LT(r->diagnostics.size(), 5000u);
}

TEST_F(DocumentAnalysis, AnUnusableProjectFileIsReportedInsteadOfARun) {
    dir.write("zelt-host.json", "{\"no_such_key\": 1}");
    auto r = verify("     H\n");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ran);
    EXPECT_NE(r->host_error.find("no_such_key"), std::string::npos) << r->host_error;
}

}  // namespace
}  // namespace zelt::lsp
