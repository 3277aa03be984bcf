// What the repository's rules cost a walk per file: the lookups of
// .gitattributes, .gitignore and .editorconfig for one path, with rules
// files of the size real projects have, against a walk's own per-file work.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rules/repository_rules.h"

namespace {

using namespace lorvex::rules;

// In Git's rules a later matching line overrides an earlier one, so build.bat gets text=auto from
// the first line and then text eol=crlf. The [attr] line defines a macro that the line after it
// uses.
constexpr const char* kAttributes =
    "* text=auto\n*.sh text eol=lf\n*.bat text eol=crlf\n*.cmd text eol=crlf\n"
    "*.png binary\n*.jpg binary\n*.gif binary\n*.ico binary\n*.zip binary\n"
    "*.pdf binary\n*.c text diff=cpp\n*.h text diff=cpp\n*.cpp text diff=cpp\n"
    "docs/**/*.md text\n/third_party/** -text\n*.sln text eol=crlf\n"
    "*.vcxproj text eol=crlf\n[attr]generated -diff -merge\n*.pb.cc generated\n";
// By Git's rules none of the benchmark's six paths match a pattern here, so the lookups measure
// the not-ignored case.
constexpr const char* kIgnore =
    "build/\n*.o\n*.obj\n*.a\n*.so\n*.dll\n*.exe\n*.pdb\n*.log\n*.tmp\n*~\n.*.swp\n"
    "/out/\n/dist/\nnode_modules/\n__pycache__/\n*.pyc\n.DS_Store\nThumbs.db\n"
    "!keep.log\ncoverage/**\n**/generated/*.cc\n";
// Later sections win here too: build.bat takes lf from [*], then crlf from the section naming bat.
constexpr const char* kEditorConfig =
    "root = true\n[*]\nend_of_line = lf\ninsert_final_newline = true\n"
    "[*.{bat,cmd,sln,vcxproj}]\nend_of_line = crlf\n[Makefile]\nindent_style = tab\n"
    "[{package.json,*.yml}]\nindent_size = 2\n[docs/**.md]\ntrim_trailing_whitespace = false\n"
    "[*.{c,h,cpp,hpp}]\nindent_size = 4\n";

// Times one path's lookups and the decision drawn from them. Rules are pushed before the timed
// loop, from the top folder down to src/engine, with empty text where a folder adds none. One item
// is one path, so the reported rate is paths per second.
void RulesLookup(benchmark::State& state) {
  GitAttributes attributes;
  GitIgnore ignore;
  EditorConfig editorConfig;
  attributes.Push("", kAttributes, ".gitattributes");
  attributes.Push("src", "", "src/.gitattributes");
  attributes.Push("src/engine", "*.inc text\n", "src/engine/.gitattributes");
  ignore.Push("", kIgnore, ".gitignore");
  ignore.Push("src", "", "src/.gitignore");
  ignore.Push("src/engine", "*.gen\n", "src/engine/.gitignore");
  editorConfig.Push("/home/user/project", kEditorConfig, "/home/user/project/.editorconfig");
  editorConfig.Push("/home/user/project/src", "", "");
  editorConfig.Push("/home/user/project/src/engine", "", "");
  const std::vector<std::string> names = {"line_file.cpp", "line_file.h", "README.md",
                                          "build.bat",     "logo.png",    "stream_conversion.cpp"};
  std::size_t i = 0;
  for (auto _ : state) {
    // The seventh pass starts again at line_file.cpp. Building the path strings is part of the
    // measured time.
    const std::string& name = names[i++ % names.size()];
    const std::string path = "src/engine/" + name;
    const bool ignored = ignore.IsIgnored(path, false);
    const GitAttributesResult git = attributes.Lookup(path);
    const EditorConfigResult ec = editorConfig.Lookup("/home/user/project/" + path);
    benchmark::DoNotOptimize(Decide(git, ec, Target::CrLf));
    benchmark::DoNotOptimize(ignored);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RulesLookup);

}  // namespace

BENCHMARK_MAIN();
