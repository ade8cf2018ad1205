// Runs one assembled script test and checks the outcome written in its source.
//
//   script-runner [--kobal] IMAGE SOURCE
//
// IMAGE is what kobal-asm made of SOURCE (an LZSS container). Expectations are
// comment lines of SOURCE:
//   ;expect exit N               0 orderly stop (the default), 3 tick limit
//   ;expect box TEXT             one "box <flags>: <text>" line, in order; every box shown
//                                must be expected
//   ;expect var N = V [V ...]    variables N, N + 1, ... hold the values
//   ;expect string S = "text"    string variable S holds the text
//   ;expect file NAME = "text"   the script wrote the file NAME with that content
//   ;answers LIST                headless answers for the boxes (ok, cancel, retry, yes, no)
//   ;ticks N                     the tick limit (default 2000)
// Texts take the escapes \n, \t, \\, \" and \xHH. Boxes name the main script INIT.SO4.
//
// By default the image runs in this process on the headless engine, loaded into level 0 the
// way start-up loads a main script. With --kobal it runs as a game folder (KOBAL.cfg and
// INIT.SO4) under `kobal --headless`; variables and strings cannot be seen from outside the
// process there, so those expectations are left to the in-process run.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "archive/loader.h"
#include "base/error.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/machine.h"
#include "script/variables.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace {

struct Expectations {
  int exit = 0;
  std::vector<std::string> boxes;
  struct Var {
    std::int64_t index;
    std::vector<std::int32_t> values;
  };
  std::vector<Var> vars;
  std::vector<std::pair<int, std::string>> strings;            // string number, UTF-8 text
  std::vector<std::pair<std::string, std::string>> files;      // name, content
  std::vector<int> answers;
  std::string answer_list;
  int ticks = 2000;
};

struct Outcome {
  int exit = -1;
  std::vector<std::string> boxes;
  bool has_variables = false;  // the run can show variables and strings
};

std::vector<std::string> g_failures;

void Fail(const std::string& what) { g_failures.push_back(what); }

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A quoted text with escapes; false when it is not one.
bool Unquote(std::string_view s, std::string& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  s = s.substr(1, s.size() - 2);
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out.push_back(s[i]);
      continue;
    }
    const char e = s[++i];
    if (e == 'n') out.push_back('\n');
    else if (e == 't') out.push_back('\t');
    else if (e == 'x' && i + 2 < s.size() + 0) {
      out.push_back(static_cast<char>(std::strtol(std::string(s.substr(i + 1, 2)).c_str(), nullptr, 16)));
      i += 2;
    } else out.push_back(e);
  }
  return true;
}

bool ParseAnswers(const std::string& list, std::vector<int>& out) {
  std::stringstream in(list);
  for (std::string word; std::getline(in, word, ',');) {
    if (word == "ok") out.push_back(platform::box::kAnswerOk);
    else if (word == "cancel") out.push_back(platform::box::kAnswerCancel);
    else if (word == "retry") out.push_back(platform::box::kAnswerRetry);
    else if (word == "yes") out.push_back(platform::box::kAnswerYes);
    else if (word == "no") out.push_back(platform::box::kAnswerNo);
    else return false;
  }
  return true;
}

bool ParseExpectations(const std::string& source, Expectations& e) {
  std::istringstream lines(source);
  int line_no = 0;
  bool ok = true;
  for (std::string line; std::getline(lines, line);) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 1, ";") != 0) continue;
    std::string rest = line.substr(start + 1);
    auto bad = [&] {
      std::fprintf(stderr, "line %d: cannot read the expectation \"%s\"\n", line_no, line.c_str());
      ok = false;
    };
    std::istringstream words(rest);
    std::string keyword;
    words >> keyword;
    if (keyword == "answers") {
      words >> e.answer_list;
      if (!ParseAnswers(e.answer_list, e.answers)) bad();
      continue;
    }
    if (keyword == "ticks") {
      if (!(words >> e.ticks) || e.ticks <= 0) bad();
      continue;
    }
    if (keyword != "expect") continue;
    std::string kind;
    words >> kind;
    std::string tail;
    std::getline(words, tail);
    const std::size_t first = tail.find_first_not_of(' ');
    tail = first == std::string::npos ? std::string() : tail.substr(first);
    if (kind == "exit") {
      if (!(std::istringstream(tail) >> e.exit)) bad();
    } else if (kind == "box") {
      e.boxes.push_back("box " + tail);
    } else if (kind == "var") {
      std::istringstream in(tail);
      Expectations::Var v;
      std::string eq;
      if (!(in >> v.index >> eq) || eq != "=") {
        bad();
        continue;
      }
      for (std::int64_t value; in >> value;) v.values.push_back(static_cast<std::int32_t>(value));
      if (v.values.empty()) bad();
      e.vars.push_back(std::move(v));
    } else if (kind == "string" || kind == "file") {
      const std::size_t eq = tail.find(" = ");
      std::string text;
      if (eq == std::string::npos || !Unquote(tail.substr(eq + 3), text)) {
        bad();
        continue;
      }
      const std::string key = tail.substr(0, eq);
      if (kind == "string") e.strings.push_back({std::atoi(key.c_str()), text});
      else e.files.push_back({key, text});
    } else {
      bad();
    }
  }
  return ok;
}

// Runs the image on the headless engine in this process.
Outcome RunInProcess(const std::string& image_path, const Expectations& e, const test::TempFolder& folder,
                     test::Engine& engine) {
  Outcome out;
  std::string bytes;
  if (!ReadFile(image_path, bytes)) {
    Fail("cannot read " + image_path);
    return out;
  }
  folder.Write("INIT.SO4", bytes);
  if (chdir(folder.path().c_str()) != 0) {
    Fail("cannot enter " + folder.path());
    return out;
  }
  script::SetMainScriptName("INIT.SO4");
  // Loaded as start-up loads a main script: always an LZSS container.
  archive::FileBuffer buffer;
  if (!archive::LoadFileToBuffer("INIT.SO4", buffer, archive::kLoadContainer)) {
    Fail("the image cannot be loaded");
    return out;
  }
  const test::Bytes image(buffer.bytes.begin(), buffer.bytes.begin() + buffer.size);
  const int ticks = engine.Run(image, e.ticks);
  out.exit = base::StopRequested() ? 0 : (ticks >= e.ticks ? 3 : -1);
  for (const platform::AskedBox& b : engine.Boxes()) {
    out.boxes.push_back("box " + std::to_string(b.flags) + ": " + b.text);
  }
  out.has_variables = true;
  return out;
}

// Runs the image as a game folder under the kobal binary.
Outcome RunKobal(const std::string& image_path, const Expectations& e, const test::TempFolder& game,
                 const test::TempFolder& home) {
  Outcome out;
  std::string bytes;
  if (!ReadFile(image_path, bytes)) {
    Fail("cannot read " + image_path);
    return out;
  }
  game.Write("INIT.SO4", bytes);
  std::string config = "SCRIPT TEST\r\n640\r\n480\r\n42000\r\n30096\r\nINIT.SO4\r\n";
  for (int i = 6; i < 19; ++i) config += "\r\n";
  game.Write("KOBAL.cfg", config);
  std::vector<std::string> args = {"--headless", "--max-ticks", std::to_string(e.ticks)};
  if (!e.answer_list.empty()) args.insert(args.end(), {"--answer", e.answer_list});
  args.push_back(game.path());
  const test::RunResult r = test::RunKobal(
      args, {"XDG_RUNTIME_DIR=" + home.path(), "XDG_CONFIG_HOME=" + home / "config", "XDG_DATA_HOME=" + home / "data"});
  out.exit = r.status;
  out.boxes = r.boxes;
  if (r.status != 0 && r.status != 3) std::fprintf(stderr, "%s", r.err.c_str());
  return out;
}

void Check(const Outcome& out, const Expectations& e, const test::TempFolder& folder) {
  if (out.exit != e.exit) Fail("exit status " + std::to_string(out.exit) + ", expected " + std::to_string(e.exit));
  if (out.boxes != e.boxes) {
    std::string text = "boxes shown:\n";
    for (const std::string& b : out.boxes) text += "  " + b + "\n";
    text += "expected:\n";
    for (const std::string& b : e.boxes) text += "  " + b + "\n";
    Fail(text);
  }
  if (out.has_variables) {
    for (const Expectations::Var& v : e.vars) {
      for (std::size_t k = 0; k < v.values.size(); ++k) {
        const std::int64_t index = v.index + static_cast<std::int64_t>(k);
        const std::int32_t got = script::GetVar(index);
        if (got != v.values[k]) {
          Fail("var " + std::to_string(index) + " = " + std::to_string(got) + ", expected " + std::to_string(v.values[k]));
        }
      }
    }
    for (const auto& [number, text] : e.strings) {
      const std::string got = platform::SjisToUtf8(script::StringVariable(number));
      if (got != text) Fail("string " + std::to_string(number) + " = \"" + got + "\", expected \"" + text + "\"");
    }
  }
  for (const auto& [name, text] : e.files) {
    std::string got;
    if (!ReadFile(folder / name, got)) Fail("the file " + name + " was not written");
    else if (got != platform::Utf8ToSjis(text)) Fail("the file " + name + " holds \"" + platform::SjisToUtf8(got) + "\"");
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool kobal = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--kobal") kobal = true;
    else files.push_back(a);
  }
  if (files.size() != 2) {
    std::fprintf(stderr, "usage: script-runner [--kobal] IMAGE SOURCE\n");
    return 2;
  }
  std::string source;
  if (!ReadFile(files[1], source)) {
    std::fprintf(stderr, "cannot read %s\n", files[1].c_str());
    return 2;
  }
  Expectations e;
  if (!ParseExpectations(source, e)) return 2;
  test::TempFolder folder, home;
  if (kobal) {
    Check(RunKobal(files[0], e, folder, home), e, folder);
  } else {
    test::Engine engine(e.answers);
    Check(RunInProcess(files[0], e, folder, engine), e, folder);
  }
  for (const std::string& f : g_failures) std::fprintf(stderr, "%s: %s\n", files[1].c_str(), f.c_str());
  return g_failures.empty() ? 0 : 1;
}
