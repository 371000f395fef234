// termfkeys.cpp - function key numbers of the terminal's description turned into F1-F12 with
// modifiers.
//
// libtermkey numbers a function key by the terminal description's kfN that matched it, and
// the descriptions number modified keys differently: xterm's (and tmux's) put 12 keys to a
// modifier (kf13 = Shift-F1 = ESC [ 1 ; 2 P), rxvt's give Shift-F3 to Shift-F10 the VT220
// codes of F13 to F20 (kf15 = Shift-F5 = ESC [ 28 ~).  So the meaning is read from each kfN's
// own bytes, through unibilium (the terminfo reader libtermkey uses, so both read the same
// description):
//  - a modifier parameter (ESC [ 1 ; m P, ESC [ 15 ; m ~) gives the modifiers m - 1 of the
//    key among kf1-kf12 that has the same form without it;
//  - rxvt's finals $, ^ and @ in place of ~ give Shift, Ctrl and Ctrl-Shift;
//  - a plain ESC [ n ~ that is none of kf1-kf12 is a VT220 F13-F20 code: Shift with F3-F10
//    (the VT220 keyboard's shifted keys, as rxvt sends them).
// A number without a kfN (no description, or a key libtermkey read by its CSI rules) is a
// VT220 number: F13 to F20 are Shift-F3 to Shift-F10.  Known limit: rxvt's Shift-F1 and
// Shift-F2 are the same bytes as F11 and F12 and come out as those.
#include "display/terminal/termfkeys.h"

#include <cstdio>
#include <string>
#include <vector>
extern "C" {  // the header declares no C linkage of its own
#include <unibilium.h>
}

namespace {
constexpr int PLAIN_KEYS = 12;
constexpr int LAST_KEY = 63;  // kf63, the last a description holds

// A function key's form: ESC, "[" or "O", numbers separated by ";", a final byte.
struct Form {
  char intro = 0, final = 0;
  std::vector<int> numbers;
};

struct Meaning {
  int key = 0, mods = 0;  // key 0: none
};

Meaning meanings[LAST_KEY + 1];

// The VT220 numbers of the CSI n ~ codes of F13 to F20.
int vt220_function(int code) {
  static const int codes[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; i++)
    if (codes[i] == code) return 13 + i;
  return 0;
}

bool parse_form(const char* s, Form* form) {
  if (!s || s[0] != '\x1b' || (s[1] != '[' && s[1] != 'O')) return false;
  form->intro = s[1];
  const char* p = s + 2;
  while (*p >= '0' && *p <= '9') {
    int n = 0;
    for (; *p >= '0' && *p <= '9'; p++)
      if (n < 10000) n = n * 10 + (*p - '0');
    form->numbers.push_back(n);
    if (*p != ';') break;
    p++;
  }
  if (*p < 0x40 && *p != '$') return false;
  form->final = *p;
  return p[1] == 0;
}

// The description's kf`n`.  The names are looked up once: their numbers are not in order.
const char* key_string(const unibi_term* description, int n) {
  static int entries[LAST_KEY + 1];
  if (!entries[1])
    for (int e = unibi_string_begin_ + 1; e < unibi_string_end_; e++) {
      const char* name = unibi_name_str(static_cast<unibi_string>(e));
      int k = 0;
      if (name && sscanf(name, "key_f%d", &k) == 1 && k >= 0 && k <= LAST_KEY &&
          name == "key_f" + std::to_string(k))
        entries[k] = e;
    }
  return entries[n] ? unibi_get_str(description, static_cast<unibi_string>(entries[n])) : nullptr;
}

// The plain key (1-12) whose form is `numbers` and `final`, with ESC O x and ESC [ 1 ; m x
// taken for the same key; 0 when none is.
int plain_key(const Form plain[], int first, char final) {
  for (int k = 1; k <= PLAIN_KEYS; k++) {
    const Form& f = plain[k];
    if (f.final != final) continue;
    if (f.numbers.empty() ? first == 1 : f.numbers.size() == 1 && f.numbers[0] == first)
      return k;
  }
  return 0;
}

Meaning meaning_of(const Form& form, const Form plain[]) {
  Meaning m;
  if (form.intro != '[') return m;
  if (form.numbers.size() == 2 && form.numbers[1] >= 2 && form.numbers[1] <= 16) {
    m.key = plain_key(plain, form.numbers[0], form.final);
    m.mods = form.numbers[1] - 1;
  } else if (form.numbers.size() == 1 && (form.final == '$' || form.final == '^' || form.final == '@')) {
    m.key = plain_key(plain, form.numbers[0], '~');
    m.mods = form.final == '$' ? FKEY_SHIFT : form.final == '^' ? FKEY_CTRL : FKEY_CTRL | FKEY_SHIFT;
  } else if (form.numbers.size() == 1 && form.final == '~' && !plain_key(plain, form.numbers[0], '~')) {
    int f = vt220_function(form.numbers[0]);
    if (f) m = Meaning{f - 10, FKEY_SHIFT};
  }
  if (!m.key) m.mods = 0;
  return m;
}

void vt220_defaults() {
  for (int n = 0; n <= LAST_KEY; n++) meanings[n] = Meaning{};
  for (int n = 1; n <= PLAIN_KEYS; n++) meanings[n] = Meaning{n, 0};
  for (int n = 13; n <= 20; n++) meanings[n] = Meaning{n - 10, FKEY_SHIFT};
}
}  // namespace

int termfkeys_open(const char* term) {
  vt220_defaults();
  unibi_term* description = term && *term ? unibi_from_term(term) : nullptr;
  if (!description) return 0;
  Form plain[PLAIN_KEYS + 1];
  for (int k = 1; k <= PLAIN_KEYS; k++)
    if (!parse_form(key_string(description, k), &plain[k])) plain[k] = Form{};
  for (int n = PLAIN_KEYS + 1; n <= LAST_KEY; n++) {
    Form form;
    if (parse_form(key_string(description, n), &form)) meanings[n] = meaning_of(form, plain);
  }
  unibi_destroy(description);
  return 1;
}

void termfkeys_close() { vt220_defaults(); }

bool termfkeys_meaning(int number, int* key, int* mods) {
  if (number < 1 || number > LAST_KEY || meanings[number].key == 0) return false;
  *key = meanings[number].key;
  *mods = meanings[number].mods;
  return true;
}
