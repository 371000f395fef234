// script.cpp - reads key scripts.  A character stands for itself (UTF-8 is taken back to the
// bytes of the character set shown, code page 437 by default); <Name> is a named key with the pair a PC keyboard gives; <0xAA,0xSS> a raw pair;
// {...} a group typed at once; <wait S>, <snap>, <mouse X,Y>, <press L|R|LR>, <release>.
// A wait is a number of seconds from 0 to a day (SCRIPT_MAX_WAIT_SECONDS).
#include "host/headless/script.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pc/charset.h"

namespace {
// Scan codes of the letter keys A to Z.
const uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

uint8_t scan_of_character(uint8_t c) {
  if (c >= 'a' && c <= 'z') return letter_scan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return letter_scan[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x02 + (c - '1'));
  if (c == '0') return 0x0B;
  if (c == ' ') return 0x39;
  return 0;
}

// Decodes one UTF-8 character at text[*i] into the bytes the character set shown types for
// it (an ASCII byte stands for itself): their count, 0 when the set has none.
int next_character(const std::string& text, size_t* i, uint8_t bytes[CHARSET_KEY_BYTES_MAX]) {
  auto c = static_cast<unsigned char>(text[*i]);
  if (c < 0x80) {
    (*i)++;
    bytes[0] = c;
    return 1;
  }
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  char32_t u = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
  (*i)++;
  for (int k = 0; k < extra && *i < text.size(); k++, (*i)++)
    u = u << 6 | (static_cast<unsigned char>(text[*i]) & 0x3F);
  return charset_key_bytes(u, bytes);
}

bool parse_token(const std::string& token, std::vector<ScriptItem>* items, std::string* error) {
  ScriptItem item{};
  ScriptKey key{};
  if (token == "snap") {
    item.kind = SCRIPT_SNAP;
  } else if (token.rfind("wait ", 0) == 0) {
    const char* start = token.c_str() + 5;
    char* end = nullptr;
    item.kind = SCRIPT_WAIT;
    item.seconds = strtod(start, &end);
    // Not-a-number, infinities and huge values would not convert to microseconds; a wait
    // is held to a day of virtual time.
    if (end == start || *end || !std::isfinite(item.seconds) || item.seconds < 0 ||
        item.seconds > SCRIPT_MAX_WAIT_SECONDS) {
      *error = "bad wait <" + token + ">: it takes a number of seconds from 0 to " +
               std::to_string(static_cast<int>(SCRIPT_MAX_WAIT_SECONDS));
      return false;
    }
  } else if (token.rfind("mouse ", 0) == 0) {
    item.kind = SCRIPT_MOUSE_MOVE;
    if (sscanf(token.c_str() + 6, "%d,%d", &item.x, &item.y) != 2) {
      *error = "bad mouse position <" + token + ">";
      return false;
    }
  } else if (token == "press L" || token == "press R" || token == "press LR" ||
             token == "press RL") {
    item.kind = SCRIPT_BUTTONS;
    item.buttons = (token.find('L', 5) != std::string::npos ? 1 : 0) |
                   (token.find('R', 5) != std::string::npos ? 2 : 0);
  } else if (token == "release") {
    item.kind = SCRIPT_BUTTONS;
    item.buttons = 0;
  } else if (token.rfind("0x", 0) == 0) {
    unsigned a = 0, s = 0;
    if (sscanf(token.c_str(), "0x%x,0x%x", &a, &s) != 2 || a > 255 || s > 255) {
      *error = "bad raw key <" + token + ">";
      return false;
    }
    item.kind = SCRIPT_KEYS;
    item.keys.push_back({static_cast<uint8_t>(a), static_cast<uint8_t>(s)});
  } else if (script_key_by_name(token, &key)) {
    item.kind = SCRIPT_KEYS;
    item.keys.push_back(key);
  } else {
    *error = "unknown key <" + token + ">";
    return false;
  }
  items->push_back(item);
  return true;
}
}  // namespace

bool script_key_by_name(const std::string& name, ScriptKey* key) {
  static const struct { const char* name; uint8_t ascii, scan; } named[] = {
      {"Enter", 0x0D, 0x1C}, {"Esc", 0x1B, 0x01}, {"Tab", 0x09, 0x0F}, {"S-Tab", 0, 0x0F},
      {"Backspace", 0x08, 0x0E}, {"Space", 0x20, 0x39}, {"Ins", 0, 0x52}, {"Del", 0, 0x53},
      {"Home", 0, 0x47}, {"End", 0, 0x4F}, {"PgUp", 0, 0x49}, {"PgDn", 0, 0x51},
      {"Up", 0, 0x48}, {"Down", 0, 0x50}, {"Left", 0, 0x4B}, {"Right", 0, 0x4D},
      {"C-End", 0, 0x75}, {"C-Left", 0, 0x73}, {"C-Right", 0, 0x74}, {"C-PgUp", 0, 0x84},
      {"C-PgDn", 0, 0x76}, {"C-Home", 0, 0x77}, {"S-F1", 0, 0x54}, {"lt", '<', 0x33},
      {"gt", '>', 0x34}, {"lbrace", '{', 0x1A}, {"rbrace", '}', 0x1B},
  };
  for (const auto& n : named)
    if (name == n.name) {
      *key = {n.ascii, n.scan};
      return true;
    }
  if (name.size() == 3 && name.rfind("C-", 0) == 0 && name[2] >= 'A' && name[2] <= 'Z') {
    *key = {static_cast<uint8_t>(name[2] - 'A' + 1), letter_scan[name[2] - 'A']};
    return true;
  }
  bool alt = name.rfind("A-F", 0) == 0;
  if (name.rfind("F", 0) == 0 || alt) {
    const char* digits = name.c_str() + (alt ? 3 : 1);
    char* end = nullptr;
    long n = strtol(digits, &end, 10);
    if (*digits && !*end && n >= 1 && n <= 10) {
      *key = {0, static_cast<uint8_t>((alt ? 0x68 : 0x3B) + n - 1)};
      return true;
    }
  }
  return false;
}

bool script_parse(const std::string& text, std::vector<ScriptItem>* items, std::string* error) {
  ScriptItem* group = nullptr;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '{' && !group && text.find('}', i) != std::string::npos) {
      items->push_back(ScriptItem{SCRIPT_KEYS, {}, 0, 0, 0, 0});
      group = &items->back();
      i++;
      continue;
    }
    if (c == '}' && group) {
      group = nullptr;
      i++;
      continue;
    }
    if (c == '<') {
      size_t close = text.find('>', i + 1);
      if (close != std::string::npos) {
        std::string token = text.substr(i + 1, close - i - 1);
        bool looks_like_name = !token.empty();
        for (char t : token)
          if (!isalnum(static_cast<unsigned char>(t)) && !strchr("-,. ", t)) looks_like_name = false;
        if (looks_like_name) {
          std::vector<ScriptItem> parsed;
          if (!parse_token(token, &parsed, error)) return false;
          if (group) {
            if (parsed[0].kind != SCRIPT_KEYS) {
              *error = "only keys may stand inside {...}";
              return false;
            }
            group->keys.push_back(parsed[0].keys[0]);
          } else {
            items->push_back(parsed[0]);
          }
          i = close + 1;
          continue;
        }
      }
    }
    uint8_t bytes[CHARSET_KEY_BYTES_MAX];
    int count = next_character(text, &i, bytes);
    if (count <= 0) {
      *error = std::string("a character of the script has no PC character in ") + charset_name();
      return false;
    }
    for (int b = 0; b < count; b++) {  // a UTF-8 sequence: consecutive keys
      ScriptKey key{bytes[b], scan_of_character(bytes[b])};
      if (group)
        group->keys.push_back(key);
      else
        items->push_back(ScriptItem{SCRIPT_KEYS, {key}, 0, 0, 0, 0});
    }
  }
  if (group) {
    *error = "a group { is not closed";
    return false;
  }
  return true;
}
