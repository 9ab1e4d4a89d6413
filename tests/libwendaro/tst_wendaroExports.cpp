// The gauge library exports its C functions and nothing else: the dynamic symbol table of
// the built library, read with nm, against the functions its header declares.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace
{
// Compares two sets of names: the symbols nm reads from the built library, and the functions a
// regular expression finds in the header text. The test reports names found on one side only, in
// either direction. If nm cannot be run or prints nothing, the set is empty and the test stops
// there instead of comparing.
std::set<std::string> exportedSymbols(const std::string& arLibrary)
{
    std::set<std::string> lvNames;
    const std::string lcCommand = "nm -D --defined-only '" + arLibrary + "' 2>/dev/null";
    FILE* lpPipe = ::popen(lcCommand.c_str(), "r");
    if (!lpPipe)
        return lvNames;
    char lcLine[1024];
    while (std::fgets(lcLine, sizeof lcLine, lpPipe)) {
        std::istringstream lcFields(lcLine);
        std::string lcValue, lcType, lcName;
        // A defined symbol is printed as value, type and name; lines with fewer fields are
        // skipped.
        if (lcFields >> lcValue >> lcType >> lcName)
            lvNames.insert(lcName);
    }
    ::pclose(lpPipe);
    return lvNames;
}

std::set<std::string> declaredFunctions(const std::string& arHeader)
{
    std::ifstream lcFile(arHeader);
    std::stringstream lcText;
    lcText << lcFile.rdbuf();
    const std::string lcSource = lcText.str();
    std::set<std::string> lvNames;
    // Matches CL followed by letters or digits and an opening bracket. Type names without a
    // bracket and constants with an underscore do not match, but a call mentioned in a header
    // comment would.
    const std::regex lcDeclaration("\\b(CL[A-Za-z0-9]+)\\s*\\(");
    for (auto it = std::sregex_iterator(lcSource.begin(), lcSource.end(), lcDeclaration); it != std::sregex_iterator(); ++it)
        lvNames.insert((*it)[1].str());
    return lvNames;
}
} // namespace

TEST(WendaroExports, OnlyTheCFunctionsOfTheHeader)
{
    const std::set<std::string> lvExported = exportedSymbols(WENDARO_LIBRARY_PATH);
    const std::set<std::string> lvDeclared = declaredFunctions(std::string(WENDARO_HEADER_PATH) + "/wendaro.h");
    ASSERT_FALSE(lvExported.empty()) << "nm could not read " << WENDARO_LIBRARY_PATH;
    // The number is fixed on purpose of the check: adding or removing a function in the header
    // means changing it here too.
    EXPECT_EQ(lvDeclared.size(), 52u);
    std::string lcExtra;
    for (const std::string& lrName : lvExported) {
        if (!lvDeclared.count(lrName))
            lcExtra += lrName + " ";
    }
    EXPECT_TRUE(lcExtra.empty()) << "exported beyond the interface: " << lcExtra;
    std::string lcMissing;
    for (const std::string& lrName : lvDeclared) {
        if (!lvExported.count(lrName))
            lcMissing += lrName + " ";
    }
    EXPECT_TRUE(lcMissing.empty()) << "declared but not exported: " << lcMissing;
}
