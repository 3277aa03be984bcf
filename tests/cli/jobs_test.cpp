// -j: files converted on several threads give the same files, messages,
// output and exit status as on one, in the order of the files, whatever
// order their conversions end in.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace lorvex::test {
namespace {

// Lines of 63 bytes and an LF, `mebibytes` MiB of them: slow enough that
// the files after it are done first on other threads.
std::string SlowText(std::size_t mebibytes) {
  const std::string line = std::string(63, 'x') + "\n";
  std::string text;
  while (text.size() < (mebibytes << 20)) text += line;
  return text;
}

struct Outcome {
  ProgramResult result;
  std::vector<std::string> contents;
};

// Each file as the case writes it, before every run.
struct Fixture {
  std::vector<std::string> names;  // below the scratch folder; empty text: not made
  std::vector<std::string> texts;
};

class JobsTest : public CliTest {
 protected:
  Outcome RunWith(const Fixture& fixture, const std::vector<std::string>& options,
                  const std::string& jobs, const std::vector<std::string>& operands) {
    for (std::size_t i = 0; i < fixture.names.size(); ++i) {
      std::remove(P(fixture.names[i]).c_str());
      if (!fixture.texts[i].empty()) WriteBytes(P(fixture.names[i]), fixture.texts[i]);
    }
    std::vector<std::string> args = options;
    args.push_back("-j");
    args.push_back(jobs);
    for (const std::string& operand : operands) args.push_back(P(operand));
    Outcome outcome{RunConverter(args), {}};
    for (const std::string& name : fixture.names) {
      outcome.contents.push_back(ReadBytesIfAny(P(name)));
    }
    return outcome;
  }

  static std::string ReadBytesIfAny(const std::string& path) {
    return std::filesystem::exists(path) ? ReadBytes(path) : std::string("(none)");
  }
};

TEST_F(JobsTest, MessagesComeInTheOrderOfTheFiles) {
  // The slow file first, then a file of each fate: converted, binary,
  // failed, missing, unchanged, converted.
  const Fixture fixture{{"a-slow.txt", "b.txt", "c.bin", "d.txt", "e.txt", "f.txt", "g.txt"},
                        {SlowText(8), "b\n", std::string("c\0\n", 3),
                         "d\n\x1A"
                         "after\n",  // data after the EOF character
                         "", "f\r\n", "g\n"}};
  const std::vector<std::string> files = fixture.names;
  const struct {
    const char* what;
    std::vector<std::string> options;
  } cases[] = {
      {"messages", {"-v"}},
      {"names of the converted files", {"--list-changed"}},
      {"quiet", {"-q"}},
      {"check", {"--check"}},
      {"json records", {"--check", "--json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome one = RunWith(fixture, c.options, "1", files);
    EXPECT_EQ(one.result.exitCode, 2) << one.result.err;
    // The lines name the files in their order: the failures and notes at
    // least, and with -v every file.
    std::size_t last = 0;
    for (const std::string& name : files) {
      const std::size_t found = one.result.err.find(P(name) + ":");
      if (found == std::string::npos) continue;
      EXPECT_GE(found, last) << name << " in\n" << one.result.err;
      last = found;
    }
    EXPECT_NE(one.result.err.find(P("d.txt")), std::string::npos);
    EXPECT_NE(one.result.err.find(P("e.txt")), std::string::npos);
    for (const char* jobs : {"2", "3", "8"}) {
      SCOPED_TRACE(jobs);
      const Outcome many = RunWith(fixture, c.options, jobs, files);
      EXPECT_EQ(many.result.exitCode, one.result.exitCode);
      EXPECT_EQ(many.result.err, one.result.err);
      EXPECT_EQ(many.result.out, one.result.out);
      EXPECT_TRUE(many.contents == one.contents);
    }
  }
}

// A walk's own messages (a leftover swept, a folder that fails) keep their
// place among those of the files before and after them.
TEST_F(JobsTest, AWalksMessagesKeepTheirPlace) {
  const char sep = Separator();
  MakeDir(P("top"));
  MakeDir(P("top") + sep + "m");
  const std::string m = std::string("top") + sep + "m" + sep;
  const std::string leftover = TemporaryNameOf("x.txt");
  const Fixture fixture{{std::string("top") + sep + "a-slow.txt", m + leftover, m + "x.txt",
                         m + "y.bin", std::string("top") + sep + "z.txt"},
                        {SlowText(8), "half\n", "x\n", std::string("y\0", 2), "z\n"}};
  const Outcome one = RunWith(fixture, {"-v", "-r"}, "1", {"top"});
  EXPECT_EQ(one.result.exitCode, 0) << one.result.err;
  EXPECT_NE(one.result.err.find(leftover), std::string::npos) << one.result.err;
  for (const char* jobs : {"2", "4"}) {
    SCOPED_TRACE(jobs);
    const Outcome many = RunWith(fixture, {"-v", "-r"}, jobs, {"top"});
    EXPECT_EQ(many.result.exitCode, one.result.exitCode);
    EXPECT_EQ(many.result.err, one.result.err);
    EXPECT_TRUE(many.contents == one.contents);
  }
}

// -j 1 is the run of one thread, as without the option on one core; more
// threads than files are no harm. Small files are converted on the calling
// thread whatever -j says, so these are large enough (100 KiB) to go to the
// workers, several at once.
TEST_F(JobsTest, AnyNumberOfThreadsConvertsTheSame) {
  const auto times = [](const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::size_t n = 25 * 1024;
  const Fixture fixture{{"a.txt", "b.txt", "c.txt", "d.txt"},
                        {times("a\n", n), times("b\r\n", n), times("c\n", n), "d\n"}};
  for (const char* jobs : {"1", "2", "3", "1024"}) {
    SCOPED_TRACE(jobs);
    const Outcome outcome = RunWith(fixture, {}, jobs, {"a.txt", "b.txt", "c.txt", "d.txt"});
    EXPECT_EQ(outcome.result.exitCode, 0) << outcome.result.err;
    EXPECT_EQ(outcome.result.err, Summary(3, 1));
    EXPECT_EQ(outcome.contents, (std::vector<std::string>{times("a\r\n", n), times("b\r\n", n),
                                                          times("c\r\n", n), "d\r\n"}));
  }
}

}  // namespace
}  // namespace lorvex::test
