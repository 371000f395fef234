// Tests of mirda's one option table: the mode a command line asks for, the options each mode
// refuses, values stored, and the usage text listing every option the parser knows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/options.h"

namespace {
// Parses `args` (mirda's own name first added): the result, the options and the error.
struct Parsed {
  int result;
  HostOptions options;
  std::string error;
};

Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "mirda");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Parsed p;
  p.result = options_parse(static_cast<int>(args.size()), argv.data(), &p.options, &p.error);
  return p;
}

TEST(Options, ModeAndRefusals) {
  const struct {
    std::vector<std::string> args;
    int mode;           // when parsed
    const char* error;  // a part of the error, or null when it parses
  } cases[] = {
      {{"SHOW", "x"}, MODE_TERMINAL, nullptr},
      {{"--keys", "x", "--headless", "SHOW"}, MODE_HEADLESS, nullptr},
      {{"--picture", "8x8", "pointpick", "--rows", "3"}, MODE_PICTURE, nullptr},  // the words are the program's
      {{"--headless", "--picture", "8x8", "--program", "pointpick"}, MODE_HEADLESS, nullptr},
      {{"--picture", "8x8", "--headless"}, MODE_HEADLESS, nullptr},  // --headless wins wherever it stands
      {{"SHOW", "--headless"}, MODE_TERMINAL, nullptr},                // a word ends the options
      {{"--rows", "30", "SHOW"}, MODE_TERMINAL, nullptr},              // kept for a run without a terminal
      {{"--picture", "8x8"}, MODE_PICTURE, "PROGRAM"},
      {{"--picture", "8x8", "--data", "d", "p"}, MODE_PICTURE, "--data is not one of a picture window"},
      {{"--picture"}, MODE_PICTURE, "--picture needs a value"},
      {{"--frobnicate"}, MODE_TERMINAL, "unknown option --frobnicate (mirda --help"},
      {{"-x", "SHOW"}, MODE_TERMINAL, "unknown option -x (mirda --help"},  // a short one too
      {{"-h"}, MODE_TERMINAL, nullptr},
      {{"--headless", "--version"}, MODE_HEADLESS, nullptr},
      {{"--picture", "8x8", "-h"}, MODE_PICTURE, nullptr},  // help needs no program
      {{"--headless", "--rows", "51"}, MODE_HEADLESS, "--rows takes a number from 24 to 50"},
      {{"--headless", "--rows", "23"}, MODE_HEADLESS, "--rows takes a number from 24 to 50"},
      {{"--headless", "--rows", "24"}, MODE_HEADLESS, nullptr},
      {{"--headless", "--set", "x"}, MODE_HEADLESS, "--set takes NAME=VALUE"},
      {{"--headless", "--dump", "everything"}, MODE_HEADLESS, "--dump takes"},
      {{"--record", "a", "--play", "b"}, MODE_TERMINAL, "exclude each other"},
      {{"--tour"}, MODE_TERMINAL, nullptr},
      {{"--headless", "--tour", "--dump", "field"}, MODE_HEADLESS, nullptr},
      {{"--tour", "SHOW", "x"}, MODE_TERMINAL, "--tour plays its own tutorial"},
      {{"--tour", "--play", "x"}, MODE_TERMINAL, "--tour plays its own tutorial"},
      {{"--headless", "--host", "--program", "show"}, MODE_HEADLESS, "exclude each other"},
      {{"--host"}, MODE_TERMINAL, nullptr},  // kept for a run without a terminal
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    Parsed p = parse(c.args);
    EXPECT_EQ(p.options.mode, c.mode) << line;
    if (c.error) {
      EXPECT_EQ(p.result, -1) << line;
      EXPECT_NE(p.error.find(c.error), std::string::npos) << line << "-> " << p.error;
    } else {
      EXPECT_EQ(p.result, 1) << line << "-> " << p.error;
    }
  }
}

TEST(Options, ValuesAndWords) {
  Parsed p = parse({"--headless", "--set", "a=1", "--keys", "ab", "--set", "b=2", "--keys", "<Enter>",
                    "--identity-shades", "--dump", "screen", "--dump", "vars", "--", "--not-an-option", "w"});
  ASSERT_EQ(p.result, 1) << p.error;
  EXPECT_EQ(p.options.sets, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(p.options.script, "ab<Enter>");
  EXPECT_TRUE(p.options.identity_shades);
  EXPECT_EQ(p.options.dumps, (std::vector<std::string>{"screen", "vars"}));
  EXPECT_EQ(p.options.words, (std::vector<std::string>{"--not-an-option", "w"}));
  // "-" alone is a word (standard input), and a word ends the options, dashes or not.
  Parsed dash = parse({"--data", "d", "SHOW", "-", "-h"});
  ASSERT_EQ(dash.result, 1) << dash.error;
  EXPECT_EQ(dash.options.words, (std::vector<std::string>{"SHOW", "-", "-h"}));
  EXPECT_FALSE(dash.options.help);
  EXPECT_EQ(parse({"-", "x"}).options.words, (std::vector<std::string>{"-", "x"}));
  EXPECT_TRUE(parse({"-h"}).options.help);
  EXPECT_TRUE(parse({"--version"}).options.version);
  // A terminal command line remembers the first option only the runner takes.
  Parsed t = parse({"--data", "d", "--keys", "x", "--rows", "30", "SHOW"});
  ASSERT_EQ(t.result, 1) << t.error;
  EXPECT_EQ(t.options.runner_only, "--keys");
  EXPECT_EQ(parse({"--data", "d", "SHOW"}).options.runner_only, "");
}

// Every option the usage text names is one the parser takes (and the other way round).
TEST(Options, UsageListsEveryOption) {
  std::string usage = options_usage();
  for (const char* name : {"--headless", "--picture", "--data", "--dot", "--scratch", "--system",
                           "--record", "--play", "--rows", "--set", "--field", "--default-file",
                           "--param", "--tutorial", "--time", "--identity-shades", "--keys", "--dump",
                           "--program", "--no-mouse", "--help", "--version", "--tour", "--host", "--png",
                           "--charset", "--raw-input"}) {
    EXPECT_NE(usage.find(std::string("  ") + name), std::string::npos) << name;
    Parsed p = parse({"--headless", name, "x", "y"});
    EXPECT_EQ(p.error.find("unknown option"), std::string::npos) << name << ": " << p.error;
  }
  size_t listed = 0;
  for (size_t at = usage.find("\n  --"); at != std::string::npos; at = usage.find("\n  --", at + 1)) listed++;
  EXPECT_EQ(listed, 27u);
  EXPECT_NE(usage.find("  --help, -h\n"), std::string::npos);
}

// The usage text reads in an 80-column terminal and tells the modes, the commands and examples.
TEST(Options, UsageHasModesCommandsAndExamplesInEightyColumns) {
  std::string usage = options_usage();
  for (const char* part : {"\nModes:\n", "\n  terminal ", "\n  headless ", "\n  picture ", "\nCommands",
                           "\n  SHOW NAME", "\n  INSERT [N]", "\n  DELETE [N]", "\n  pointpick",
                           "\nExamples:\n", "| mirda SHOW"})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  size_t start = 0, number = 1;
  for (size_t end = usage.find('\n'); end != std::string::npos; start = end + 1, end = usage.find('\n', start), number++)
    EXPECT_LE(end - start, 79u) << "line " << number << ": " << usage.substr(start, end - start);
  EXPECT_EQ(options_version().rfind("mirda ", 0), 0u);
  EXPECT_EQ(options_version().back(), '\n');
}
}  // namespace

#include <cstdlib>

#include "pc/charset.h"

namespace {
// --charset, else MIRDA_CHARSET (an empty one is none); the usage text names every set known.
TEST(Options, CharsetFromTheOptionOrTheEnvironment) {
  const struct {
    const char* environment;  // null: unset
    std::vector<std::string> args;
    const char *charset, *source;
  } cases[] = {
      {nullptr, {"SHOW"}, "", ""},
      {"utf-8", {"SHOW"}, "utf-8", "MIRDA_CHARSET"},
      {"", {"SHOW"}, "", ""},
      {"utf-8", {"--charset", "koi8-r", "SHOW"}, "koi8-r", "--charset"},
      {nullptr, {"--headless", "--charset", "cp850", "SHOW"}, "cp850", "--charset"},
      {nullptr, {"--picture", "a.png", "--charset", "latin1", "pointpick"}, "latin1", "--charset"},
  };
  for (const auto& c : cases) {
    if (c.environment) setenv("MIRDA_CHARSET", c.environment, 1);
    else unsetenv("MIRDA_CHARSET");
    Parsed p = parse(c.args);
    EXPECT_EQ(p.result, 1) << p.error;
    EXPECT_EQ(p.options.charset, c.charset) << c.args[0];
    EXPECT_EQ(p.options.charset_source, c.source) << c.args[0];
  }
  unsetenv("MIRDA_CHARSET");
  std::string usage = options_usage(), names = charset_names();
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find(", ", at);
    if (end == std::string::npos) end = names.size();
    EXPECT_NE(usage.find(names.substr(at, end - at)), std::string::npos) << names.substr(at, end - at);
    at = end + 2;
  }
}
}  // namespace
