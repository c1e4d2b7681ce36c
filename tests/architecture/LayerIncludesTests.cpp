/*
 * Checks that the quoted includes of the source tree keep to the "| folder | may include |" table
 * in docs/architecture.md. readAllowedIncludes turns the table into a map from each folder to the
 * folders it may include. layerViolations walks every checked root for .h and .cpp files and gives
 * both each file and each include target the longest table folder they lie under. A target in the
 * file's own folder always passes; any other target must lie under one of that folder's allowed
 * folders. The smaller tests run the same functions on inline tables and on a tree written to a
 * temporary folder.
 */
#include "BuildConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders whose sources the table governs; tests/ and bench/ are held by
// what their programs link.
const std::vector<std::string> kCheckedRoots { "platform", "services", "shell", "whiteboard", "rooms", "app", "tools" };

// The sources are taken to lie in the parent of the build's resources folder.
fs::path sourceRoot() { return fs::path(BUILD_RESOURCES_DIR).parent_path(); }

// Strips spaces and tabs at both ends, so "  a b\t" gives "a b", and a line of only blanks gives
// an empty string.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The backticked names of one table cell: "`a`, `b`" gives a and b.
std::vector<std::string> backtickedNames(const std::string& cell)
{
    std::vector<std::string> names;
    std::size_t at = 0;
    // A backtick with no closing partner ends the scan, so "`a`, `b" gives only a.
    while ((at = cell.find('`', at)) != std::string::npos) {
        const auto end = cell.find('`', at + 1);
        if (end == std::string::npos)
            break;
        names.push_back(cell.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return names;
}

// folder -> the folders it may include, from the table headed
// "| folder | may include |" in docs/architecture.md.
using AllowedIncludes = std::map<std::string, std::vector<std::string>>;

// Lines are skipped until one equals the header exactly once trimmed. After that, every line
// starting with '|' is a row, and the first empty line or line not starting with '|' ends the
// table, so any later table is never read. A row is kept only if its first cell holds exactly one
// backticked name. A repeated folder overwrites its earlier row.
AllowedIncludes readAllowedIncludes(std::istream& doc)
{
    AllowedIncludes allowed;
    bool inTable = false;
    std::string line;
    while (std::getline(doc, line)) {
        line = trimmed(line);
        if (!inTable) {
            inTable = line == "| folder | may include |";
            continue;
        }
        if (line.empty() || line.front() != '|')
            break;
        std::vector<std::string> cells;
        // Dropping the leading '|' makes the folder the first cell. Splitting on '|' yields no
        // empty cell after the trailing bar, so "| `a/b` | |" gives two cells, " `a/b` " and " ".
        std::stringstream row(line.substr(1));
        std::string cell;
        while (std::getline(row, cell, '|'))
            cells.push_back(cell);
        // Separator rows and rows with fewer than two cells are skipped without ending the table.
        if (cells.size() < 2 || trimmed(cells[0]).starts_with("---"))
            continue;
        const auto folder = backtickedNames(cells[0]);
        if (folder.size() == 1)
            allowed[folder.front()] = backtickedNames(cells[1]);
    }
    return allowed;
}

// The character after the prefix must be '/', so "sx/X.h" is not under "s", while "s" itself and
// "s/w/X.h" are.
bool isUnder(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// The folder of the table that `path` lies in: the longest one it starts with.
std::optional<std::string> tableFolderOf(const AllowedIncludes& allowed, const std::string& path)
{
    // For "s/w/X.h", both "s" and "s/w" match, and the longer "s/w" wins. A path under no folder
    // gives nullopt.
    std::optional<std::string> best;
    for (const auto& [folder, _] : allowed)
        if (isUnder(path, folder) && (!best || folder.size() > best->size()))
            best = folder;
    return best;
}

bool isCheckedPath(const std::string& path)
{
    return std::any_of(kCheckedRoots.begin(), kCheckedRoots.end(),
        [&](const std::string& root) { return isUnder(path, root); });
}

// The quoted includes of a source file that name a path inside the tree.
std::vector<std::string> treeIncludesOf(const fs::path& file)
{
    std::vector<std::string> includes;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (!line.starts_with("#"))
            continue;
        line = trimmed(line.substr(1));
        if (!line.starts_with("include"))
            continue;
        const auto open = line.find('"');
        // Without an opening quote, close stays npos and the line is skipped.
        const auto close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos)
            continue;
        auto target = line.substr(open + 1, close - open - 1);
        if (target.find('/') != std::string::npos && (isCheckedPath(target) || isUnder(target, "tests")))
            includes.push_back(target);
    }
    return includes;
}

// Every include that crosses folders against the table: one message per
// offending include, or per source folder the table does not know.
std::vector<std::string> layerViolations(const fs::path& root, const AllowedIncludes& allowed)
{
    std::vector<std::string> violations;
    // Checked roots that are absent from the tree are skipped, as in the temporary tree of the
    // last test.
    for (const auto& top : kCheckedRoots) {
        if (!fs::exists(root / top))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
                continue;
            // Root-relative paths with forward slashes, so they compare directly with the table's
            // names and with include targets.
            const auto file = entry.path().lexically_relative(root).generic_string();
            const auto folder = tableFolderOf(allowed, file);
            // A file under no table folder is reported once, and its includes are not checked.
            if (!folder) {
                violations.push_back(file + ": its folder has no row in the table");
                continue;
            }
            for (const auto& target : treeIncludesOf(entry.path())) {
                // A target under no table folder gives nullopt, which never equals the file's
                // folder, so it is still checked against the allowed list. For example,
                // "services/account/Account.h" from services/api matches nothing and is reported.
                if (tableFolderOf(allowed, target) == folder)
                    continue;
                // at() finds the folder, since tableFolderOf returned a key of this same map.
                const auto& may = allowed.at(*folder);
                if (std::none_of(may.begin(), may.end(), [&](const std::string& f) { return isUnder(target, f); }))
                    violations.push_back(file + " (" + *folder + ") includes " + target);
            }
        }
    }
    return violations;
}

AllowedIncludes allowedFromText(const std::string& text)
{
    std::istringstream in(text);
    return readAllowedIncludes(in);
}

// Indents each violation by two spaces on its own line for the failure message.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += "  " + line + "\n";
    return text;
}

} // namespace

// Reads the real table and fails at once if the document is missing or has no table, since an
// empty map would report every file.
TEST(LayerIncludes, EveryIncludeOfTheTreeFollowsTheArchitectureTable)
{
    const auto root = sourceRoot();
    std::ifstream doc(root / "docs" / "architecture.md");
    ASSERT_TRUE(doc) << "cannot read " << (root / "docs" / "architecture.md");
    const auto allowed = readAllowedIncludes(doc);
    ASSERT_FALSE(allowed.empty()) << "docs/architecture.md has no \"| folder | may include |\" table";

    const auto violations = layerViolations(root, allowed);
    EXPECT_TRUE(violations.empty()) << "includes the table in docs/architecture.md does not allow:\n"
                                    << joined(violations);
}

// The blank line ends the table, so the `x` row after it is dropped. The header and separator rows
// add nothing, which leaves two folders.
TEST(LayerIncludes, TableReadsFoldersAndTheirAllowedFolders)
{
    const auto allowed = allowedFromText("intro\n"
                                         "| folder | may include |\n"
                                         "|---|---|\n"
                                         "| `a/b` | |\n"
                                         "| `a/c` | `a/b`, `d` |\n"
                                         "\n"
                                         "| `x` | `y` |\n");
    ASSERT_EQ(allowed.size(), 2u);
    EXPECT_TRUE(allowed.at("a/b").empty());
    EXPECT_EQ(allowed.at("a/c"), (std::vector<std::string> { "a/b", "d" }));
}

TEST(LayerIncludes, FilesBelongToTheLongestFolderOfTheTable)
{
    const auto allowed = allowedFromText("| folder | may include |\n|---|---|\n| `s` | |\n| `s/w` | |\n");
    EXPECT_EQ(tableFolderOf(allowed, "s/w/X.h"), "s/w");
    EXPECT_EQ(tableFolderOf(allowed, "s/login/X.h"), "s");
    EXPECT_EQ(tableFolderOf(allowed, "sx/X.h"), std::nullopt);
    EXPECT_EQ(tableFolderOf(allowed, "t/X.h"), std::nullopt);
}

TEST(LayerIncludes, ReportsIncludesAgainstTheTableAndUnknownFolders)
{
    const auto root = fs::temp_directory_path() / ("layer-includes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(root);
    const auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        // The temporary stream flushes and closes at the end of this statement, before the tree is
        // walked.
        std::ofstream(root / path) << text;
    };
    write("platform/ui/View.h", "#include \"platform/foundation/Geometry.h\"\n#include <vector>\n#include \"Local.h\"\n");
    write("platform/foundation/Geometry.h", "#  include \"platform/ui/View.h\"\n");
    write("services/api/Client.cpp", "#include \"services/api/models/Model.h\"\n#include \"services/account/Account.h\"\n");
    write("services/api/models/Model.h", "#include \"services/api/Client.h\"\n");
    write("shell/new/Thing.h", "");
    const auto allowed = allowedFromText("| folder | may include |\n|---|---|\n"
                                         "| `platform/foundation` | |\n"
                                         "| `platform/ui` | `platform/foundation` |\n"
                                         "| `services/api/models` | `platform` |\n"
                                         "| `services/api` | `services/api/models`, `platform` |\n");

    auto violations = layerViolations(root, allowed);
    std::sort(violations.begin(), violations.end());
    EXPECT_EQ(violations,
        (std::vector<std::string> {
            "platform/foundation/Geometry.h (platform/foundation) includes platform/ui/View.h",
            "services/api/Client.cpp (services/api) includes services/account/Account.h",
            "services/api/models/Model.h (services/api/models) includes services/api/Client.h",
            "shell/new/Thing.h: its folder has no row in the table",
        }));
    fs::remove_all(root);
}
