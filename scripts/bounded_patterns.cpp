/*
 * Matches Lua patterns by backtracking and charges the work to the engine's budget as it goes. A
 * library function puts a Matcher on its stack, calls start once and restart before each attempt,
 * then match, which handles the rest of the pattern by looping or by calling itself through the
 * quantifier and capture helpers. A match gives the end pointer or null and leaves its captures in
 * the Matcher, from where they are pushed as Lua values. Subject and pattern pointers are borrowed
 * from Lua strings, which stay on the Lua stack or in upvalues meanwhile.
 */
#include "scripts/bounded_patterns.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "scripts/lua_helper.h"

// Everything below runs between Lua's own calls and may leave through a Lua error (a longjmp):
// no frame here holds an object with a destructor.

namespace lua_helper {
namespace {

constexpr int kMaxCaptures = 32;
// Nesting of the matcher's own recursion (one level per capture, quantified item or '?').
constexpr int kMaxDepth = 200;
// Steps are charged to the budget in lots of this many.
constexpr uint32_t kChargeLot = 1024;
constexpr char kEscape = '%';

// Special values of Capture::length. Both are negative, so they can't be mixed up with a real
// length, zero included.
constexpr ptrdiff_t kUnfinished = -1;
constexpr ptrdiff_t kPosition = -2;

struct Capture
{
  const char* start;
  ptrdiff_t length;  // or kUnfinished, kPosition
};

// State of one library call. The first `level` captures are in use, open or closed; `depth` is the
// recursion still allowed, counting down from kMaxDepth.
struct Matcher
{
  lua_State* L;
  const char* subject;
  const char* subject_end;
  const char* pattern_end;
  int depth;
  int level;
  uint32_t uncharged;
  Capture captures[kMaxCaptures];
};

// Gathers steps so that the engine is asked only once per lot: 1000 waiting steps plus 100 new
// ones make 1100, which are charged together. When the budget is spent this does not return, as
// luaL_error jumps out of all the matcher's frames.
void charge(Matcher& m, uint32_t steps)
{
  m.uncharged += steps;
  if (m.uncharged < kChargeLot)
    return;
  const uint32_t lot = m.uncharged;
  m.uncharged = 0;
  if (!charge_budget(m.L, lot))
    luaL_error(m.L, "%s", LuaEngine::kBudgetError);
}

void step(Matcher& m)
{
  charge(m, 1);
}

void start(Matcher& m, lua_State* L, const char* s, size_t ls, const char* p, size_t lp)
{
  m.L = L;
  m.subject = s;
  m.subject_end = s + ls;
  m.pattern_end = p + lp;
  m.uncharged = 0;
}

// A successful match leaves its captures counted in level, so the next attempt, as in gsub, must
// begin from zero again. The uncharged steps are kept on purpose: work adds up over all attempts
// of a call.
void restart(Matcher& m)
{
  m.level = 0;
  m.depth = kMaxDepth;
}

// The pattern character at p, or '\0' at its end.
char at(const Matcher& m, const char* p)
{
  return p < m.pattern_end ? *p : '\0';
}

// An upper-case class letter inverts the result: for %D and '7', isdigit is true and the answer
// false. The default case returns before that inversion, so an escaped character that is no class
// letter, upper-case ones included, is compared as itself.
bool in_class(unsigned char c, unsigned char cls)
{
  bool yes = false;
  switch (std::tolower(cls)) {
  case 'a':
    yes = std::isalpha(c);
    break;
  case 'c':
    yes = std::iscntrl(c);
    break;
  case 'd':
    yes = std::isdigit(c);
    break;
  case 'g':
    yes = std::isgraph(c);
    break;
  case 'l':
    yes = std::islower(c);
    break;
  case 'p':
    yes = std::ispunct(c);
    break;
  case 's':
    yes = std::isspace(c);
    break;
  case 'u':
    yes = std::isupper(c);
    break;
  case 'w':
    yes = std::isalnum(c);
    break;
  case 'x':
    yes = std::isxdigit(c);
    break;
  default:
    return cls == c;  // %. and the like stand for the character itself
  }
  return std::isupper(cls) ? !yes : yes;
}

// The end of the single-character class that starts at p (one past it).
const char* class_end(Matcher& m, const char* p)
{
  // Reads p without a check, so p must lie before pattern_end.
  const char c = *p++;
  if (c == kEscape) {
    if (p >= m.pattern_end)
      luaL_error(m.L, "malformed pattern (ends with '%%')");
    return p + 1;
  }
  if (c == '[') {
    if (at(m, p) == '^')
      ++p;
    // The first character of a set is taken as it is, even a ']'.
    do {
      if (p >= m.pattern_end)
        luaL_error(m.L, "malformed pattern (missing ']')");
      const char d = *p++;
      // The escaped character is skipped too, so that %] inside a set does not close it. At the
      // pattern's end the loop condition sees '\0', goes round again and raises the missing ']'
      // error.
      if (d == kEscape && p < m.pattern_end)
        ++p;
    } while (at(m, p) != ']');
    return p + 1;
  }
  return p;
}

// Whether c is in the set [...] that runs from `open` (its '[') to `close` (its ']').
bool in_set(unsigned char c, const char* open, const char* close)
{
  // The set must have passed class_end, which guarantees that an escape is followed by a character
  // before `close`.
  const char* p = open + 1;
  bool negated = false;
  if (*p == '^') {
    negated = true;
    ++p;
  }
  while (p < close) {
    if (*p == kEscape) {
      ++p;
      if (in_class(c, static_cast<unsigned char>(*p)))
        return !negated;
      ++p;
    } else if (p + 2 < close && p[1] == '-') {
      if (static_cast<unsigned char>(p[0]) <= c && c <= static_cast<unsigned char>(p[2]))
        return !negated;
      p += 3;
    } else {
      if (static_cast<unsigned char>(*p) == c)
        return !negated;
      ++p;
    }
  }
  return negated;
}

// Whether the subject character at s matches the class from p to its end ep.
bool single(Matcher& m, const char* s, const char* p, const char* ep)
{
  // Charged before the end test, so each repetition tried by greedy and lazy costs a step, the
  // failing one included.
  step(m);
  if (s >= m.subject_end)
    return false;
  const auto c = static_cast<unsigned char>(*s);
  switch (*p) {
  case '.':
    return true;
  case kEscape:
    return in_class(c, static_cast<unsigned char>(p[1]));
  case '[':
    return in_set(c, p, ep - 1);
  default:
    return static_cast<unsigned char>(*p) == c;
  }
}

const char* match(Matcher& m, const char* s, const char* p);

// ep points at the quantifier, so ep + 1 is the rest of the pattern. For "a*ab" on "aaab" the run
// is 3 long; the rest "ab" fails at the 'b', then the count drops to 2 and the rest matches up to
// offset 4. The count is signed because the loop ends at -1.
const char* greedy(Matcher& m, const char* s, const char* p, const char* ep)
{
  ptrdiff_t count = 0;
  while (single(m, s + count, p, ep))
    ++count;
  // The longest run first, then shorter ones.
  for (; count >= 0; --count)
    if (const char* end = match(m, s + count, ep + 1))
      return end;
  return nullptr;
}

// Tries the rest of the pattern first and takes one more character only when that fails, so the
// shortest run wins.
const char* lazy(Matcher& m, const char* s, const char* p, const char* ep)
{
  while (true) {
    if (const char* end = match(m, s, ep + 1))
      return end;
    if (!single(m, s, p, ep))
      return nullptr;
    ++s;
  }
}

// Records the capture, then matches all the rest of the pattern. On failure the level goes back
// down, so the caller can try another way with the captures as they were before.
const char* open_capture(Matcher& m, const char* s, const char* p, ptrdiff_t what)
{
  if (m.level >= kMaxCaptures)
    luaL_error(m.L, "too many captures");
  m.captures[m.level].start = s;
  m.captures[m.level].length = what;
  ++m.level;
  const char* end = match(m, s, p);
  if (!end)
    --m.level;
  return end;
}

// Closes the innermost open capture, passing over closed and position captures: in "(a(b))" the
// first ')' closes index 1 and the second index 0. If the rest fails, the capture is marked open
// again for the next try.
const char* close_capture(Matcher& m, const char* s, const char* p)
{
  int open = m.level - 1;
  while (open >= 0 && m.captures[open].length != kUnfinished)
    --open;
  if (open < 0)
    luaL_error(m.L, "invalid pattern capture");
  m.captures[open].length = s - m.captures[open].start;
  const char* end = match(m, s, p);
  if (!end)
    m.captures[open].length = kUnfinished;
  return end;
}

// Here p points at the two delimiters after %b. For "()" on "(a(b)c)d" the depth goes 1, 2, 1, 0
// and the result is offset 7, just past the last ')'.
const char* balance(Matcher& m, const char* s, const char* p)
{
  if (p + 1 >= m.pattern_end)
    luaL_error(m.L, "malformed pattern (missing arguments to '%%b')");
  if (s >= m.subject_end || *s != p[0])
    return nullptr;
  const char open = p[0];
  const char close = p[1];
  int depth = 1;
  while (++s < m.subject_end) {
    step(m);
    // The closing test comes first, so that with two equal delimiters the next one ends the match
    // instead of nesting deeper.
    if (*s == close) {
      if (--depth == 0)
        return s + 1;
    } else if (*s == open) {
      ++depth;
    }
  }
  return nullptr;
}

const char* back_reference(Matcher& m, const char* s, char digit)
{
  // %1 is index 0. %0 gives -1 and so raises the error, as does a capture that is still open.
  const int index = digit - '1';
  if (index < 0 || index >= m.level || m.captures[index].length == kUnfinished)
    luaL_error(m.L, "invalid capture index %%%d", index + 1);
  const ptrdiff_t length = m.captures[index].length;
  if (length < 0)
    return nullptr;  // a position capture matches no text
  charge(m, static_cast<uint32_t>(length > 0xFFFF ? 0xFFFF : length));
  if (m.subject_end - s >= length &&
      std::memcmp(m.captures[index].start, s, static_cast<size_t>(length)) == 0)
    return s + length;
  return nullptr;
}

// The end of a match of the pattern from p on at s, or null.
const char* match(Matcher& m, const char* s, const char* p)
{
  // 200 nested calls pass and the next one raises the error. The count is given back at the
  // bottom, so the branches below must leave by break or continue, not by return. Plain characters
  // advance in the loop and use no depth.
  if (m.depth-- == 0)
    luaL_error(m.L, "pattern too complex");
  while (s != nullptr) {
    step(m);
    if (p == m.pattern_end)
      break;
    if (*p == '(') {
      // "()" records only a position, so both parentheses are skipped. The helper has matched the
      // whole rest of the pattern, hence the break.
      s = at(m, p + 1) == ')' ? open_capture(m, s, p + 2, kPosition)
                              : open_capture(m, s, p + 1, kUnfinished);
      break;
    }
    if (*p == ')') {
      s = close_capture(m, s, p + 1);
      break;
    }
    // '$' is an anchor only as the last pattern character; elsewhere it falls through and matches
    // itself.
    if (*p == '$' && p + 1 == m.pattern_end) {
      if (s != m.subject_end)
        s = nullptr;
      break;
    }
    if (*p == kEscape && at(m, p + 1) == 'b') {
      s = balance(m, s, p + 2);
      // %bxy is four pattern characters long. On failure p no longer matters, since a null s ends
      // the loop.
      if (s)
        p += 4;
      continue;
    }
    if (*p == kEscape && at(m, p + 1) == 'f') {
      p += 2;
      if (at(m, p) != '[')
        luaL_error(m.L, "missing '[' after '%%f' in pattern");
      const char* ep = class_end(m, p);
      // The frontier consumes nothing: it asks that the previous character be outside the set and
      // the current one inside. Both edges of the subject count as '\0'. For %f[%w] on " ab",
      // offset 0 fails as the space is outside, and offset 1 holds. The previous character is read
      // even when it lies before the search start.
      const auto before = static_cast<unsigned char>(s == m.subject ? '\0' : s[-1]);
      const auto here = static_cast<unsigned char>(s < m.subject_end ? *s : '\0');
      if (!in_set(before, p, ep - 1) && in_set(here, p, ep - 1))
        p = ep;
      else
        s = nullptr;
      continue;
    }
    if (*p == kEscape && std::isdigit(static_cast<unsigned char>(at(m, p + 1)))) {
      s = back_reference(m, s, p[1]);
      if (s)
        p += 2;
      continue;
    }
    const char* ep = class_end(m, p);
    const char quantifier = at(m, ep);
    if (!single(m, s, p, ep)) {
      // '+' is not listed, as it needs at least one match.
      if (quantifier == '*' || quantifier == '?' || quantifier == '-')
        p = ep + 1;  // the item may match nothing
      else
        s = nullptr;
      continue;
    }
    // First the way that takes the character, by recursion; if that fails, the loop goes on
    // without it.
    if (quantifier == '?') {
      if (const char* end = match(m, s + 1, ep + 1)) {
        s = end;
        break;
      }
      p = ep + 1;
      continue;
    }
    if (quantifier == '+') {
      // The first character has just matched, so greedy may count zero more.
      s = greedy(m, s + 1, p, ep);
      break;
    }
    if (quantifier == '*') {
      s = greedy(m, s, p, ep);
      break;
    }
    if (quantifier == '-') {
      s = lazy(m, s, p, ep);
      break;
    }
    ++s;
    p = ep;
  }
  ++m.depth;
  return s;
}

// Pushes capture i (the whole match s..e when there is none and i is 0).
void push_capture(Matcher& m, int i, const char* s, const char* e)
{
  // With no captures, index 0 stands for the whole match, so %1 in a replacement works for a
  // pattern without parentheses.
  if (i >= m.level) {
    if (i != 0)
      luaL_error(m.L, "invalid capture index %%%d", i + 1);
    lua_pushlstring(m.L, s, static_cast<size_t>(e - s));
    return;
  }
  const Capture& c = m.captures[i];
  if (c.length == kUnfinished)
    luaL_error(m.L, "unfinished capture");
  if (c.length == kPosition)
    lua_pushinteger(m.L, static_cast<lua_Integer>(c.start - m.subject) + 1);
  else
    lua_pushlstring(m.L, c.start, static_cast<size_t>(c.length));
}

// Pushes every capture (the whole match when there is none and s is given); returns the count.
int push_captures(Matcher& m, const char* s, const char* e)
{
  const int count = (m.level == 0 && s) ? 1 : m.level;
  // Up to 32 captures can exceed the stack slots Lua grants a C function by default.
  luaL_checkstack(m.L, count, "too many captures");
  for (int i = 0; i < count; ++i)
    push_capture(m, i, s, e);
  return count;
}

// A start given as 1-based and possibly negative, as a 0-based offset (ls + 1 and more: past it).
size_t start_offset(lua_Integer init, size_t ls)
{
  // With ls = 5: 1 gives 0, -2 gives 3, 0 and -9 give 0, and 7 gives 6, which callers see as past
  // the end.
  if (init > 0)
    return static_cast<size_t>(init) - 1;
  if (init == 0 || init < -static_cast<lua_Integer>(ls))
    return 0;
  return ls - static_cast<size_t>(-init);
}

bool has_specials(const char* p, size_t lp)
{
  static const char specials[] = "^$*+?.([%-";
  // '\0' needs its own test, because strchr would find the terminator of the list and report it as
  // special.
  for (size_t i = 0; i < lp; ++i)
    if (p[i] != '\0' && std::strchr(specials, p[i]))
      return true;
  return false;
}

// Plain search of p in s, every compared byte charged.
const char* plain_find(Matcher& m, const char* s, size_t ls, const char* p, size_t lp)
{
  if (lp == 0)
    return s;
  // Also keeps `last` from falling before s.
  if (lp > ls)
    return nullptr;
  const char* last = s + (ls - lp);
  for (const char* at = s; at <= last; ++at) {
    step(m);
    size_t same = 0;
    while (same < lp && at[same] == p[same])
      ++same;
    charge(m, static_cast<uint32_t>(same));
    if (same == lp)
      return at;
  }
  return nullptr;
}

int find_or_match(lua_State* L, bool find)
{
  size_t ls = 0;
  size_t lp = 0;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  const size_t init = start_offset(luaL_optinteger(L, 3, 1), ls);
  // An offset equal to ls is still allowed, since an empty match can be found at the very end.
  if (init > ls) {
    luaL_pushfail(L);
    return 1;
  }
  Matcher m;
  start(m, L, s, ls, p, lp);
  if (find && (lua_toboolean(L, 4) || !has_specials(p, lp))) {
    if (const char* found = plain_find(m, s + init, ls - init, p, lp)) {
      // Lua positions are 1-based and inclusive: found at offset 2 with length 3 gives 3 and 5.
      lua_pushinteger(L, static_cast<lua_Integer>(found - s) + 1);
      lua_pushinteger(L, static_cast<lua_Integer>(found - s + lp));
      return 2;
    }
  } else {
    const bool anchored = lp > 0 && *p == '^';
    if (anchored)
      ++p;
    const char* s1 = s + init;
    // The old s1 is compared before it moves on, so subject_end itself is tried too. An anchored
    // pattern gets a single attempt.
    do {
      restart(m);
      if (const char* e = match(m, s1, p)) {
        if (find) {
          lua_pushinteger(L, static_cast<lua_Integer>(s1 - s) + 1);
          lua_pushinteger(L, static_cast<lua_Integer>(e - s));
          // The null s keeps the whole match out when the pattern has no captures.
          return push_captures(m, nullptr, nullptr) + 2;
        }
        return push_captures(m, s1, e);
      }
    } while (s1++ < m.subject_end && !anchored);
  }
  luaL_pushfail(L);
  return 1;
}

int bounded_find(lua_State* L)
{
  return find_or_match(L, true);
}

int bounded_match(lua_State* L)
{
  return find_or_match(L, false);
}

// Where a gmatch iteration goes on: the offset to try next and the end of the last match (so an
// empty match right after it is not taken twice).
struct Iteration
{
  size_t next;
  size_t last_end;
  bool matched_before;
};

int gmatch_step(lua_State* L)
{
  size_t ls = 0;
  size_t lp = 0;
  // The upvalues keep both strings alive between calls, so the pointers can be fetched anew each
  // time. A leading '^' is not stripped here and so matches itself.
  const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
  const char* p = lua_tolstring(L, lua_upvalueindex(2), &lp);
  auto* it = static_cast<Iteration*>(lua_touserdata(L, lua_upvalueindex(3)));
  Matcher m;
  start(m, L, s, ls, p, lp);
  for (size_t from = it->next; from <= ls; ++from) {
    restart(m);
    const char* e = match(m, s + from, p);
    // For "%a*" on "ab c": "ab" ends at 2, the empty match at 2 is refused, and "c" follows from
    // offset 3. The flag is needed because last_end starts at 0, which would otherwise refuse an
    // empty match at the start.
    if (e && !(it->matched_before && static_cast<size_t>(e - s) == it->last_end)) {
      it->next = it->last_end = static_cast<size_t>(e - s);
      it->matched_before = true;
      return push_captures(m, s + from, e);
    }
  }
  // Makes further calls end at once.
  it->next = ls + 1;
  return 0;
}

int bounded_gmatch(lua_State* L)
{
  size_t ls = 0;
  // These checks also turn number arguments into strings in place, so gmatch_step finds strings in
  // its upvalues.
  luaL_checklstring(L, 1, &ls);
  luaL_checkstring(L, 2);
  size_t init = start_offset(luaL_optinteger(L, 3, 1), ls);
  if (init > ls)
    init = ls + 1;
  lua_settop(L, 2);
  auto* it = static_cast<Iteration*>(lua_newuserdatauv(L, sizeof(Iteration), 0));
  it->next = init;
  it->last_end = 0;
  it->matched_before = false;
  // Takes the three stack values as upvalues in order: subject, pattern, iteration state. Lua
  // frees the state with the closure.
  lua_pushcclosure(L, gmatch_step, 3);
  return 1;
}

// Appends the replacement string (argument 3) for the match s..e, with its %0..%9 and %%.
void add_string(Matcher& m, luaL_Buffer& b, const char* s, const char* e)
{
  lua_State* L = m.L;
  size_t l = 0;
  const char* text = lua_tolstring(L, 3, &l);
  const char* rest = text;
  const char* end = text + l;
  while (const char* p = static_cast<const char*>(std::memchr(rest, kEscape, end - rest))) {
    luaL_addlstring(&b, rest, static_cast<size_t>(p - rest));
    ++p;
    // A '%' at the very end reads as '\0' here and ends in the error below.
    const char c = p < end ? *p : '\0';
    if (c == kEscape) {
      luaL_addchar(&b, kEscape);
    } else if (c == '0') {
      luaL_addlstring(&b, s, static_cast<size_t>(e - s));
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      push_capture(m, c - '1', s, e);
      // A position capture is an integer, so it is turned into text; removing the original leaves
      // one value on top for luaL_addvalue, which pops it.
      luaL_tolstring(L, -1, nullptr);
      lua_remove(L, -2);
      luaL_addvalue(&b);
    } else {
      luaL_error(L, "invalid use of '%c' in replacement string", kEscape);
    }
    rest = p + 1;
    charge(m, 1);
  }
  luaL_addlstring(&b, rest, static_cast<size_t>(end - rest));
}

// Appends what replaces the match s..e; false when the match is kept as it was.
bool add_value(Matcher& m, luaL_Buffer& b, const char* s, const char* e, int kind)
{
  lua_State* L = m.L;
  if (kind == LUA_TFUNCTION) {
    lua_pushvalue(L, 3);
    const int n = push_captures(m, s, e);
    lua_call(L, n, 1);
  } else if (kind == LUA_TTABLE) {
    // The key is the first capture, or the whole match when there is none.
    push_capture(m, 0, s, e);
    lua_gettable(L, 3);
  } else {
    add_string(m, b, s, e);
    return true;
  }
  // Nil or false from the function or table keeps the original text.
  if (!lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    luaL_addlstring(&b, s, static_cast<size_t>(e - s));
    return false;
  }
  if (!lua_isstring(L, -1))
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  luaL_addvalue(&b);
  return true;
}

int bounded_gsub(lua_State* L)
{
  size_t ls = 0;
  size_t lp = 0;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  const int kind = lua_type(L, 3);
  // By default ls + 1, enough for an empty match at each position and at the end: "abc" with an
  // empty pattern and "-" gives 4 matches, "-a-b-c-".
  const lua_Integer most = luaL_optinteger(L, 4, static_cast<lua_Integer>(ls) + 1);
  luaL_argexpected(
      L, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE,
      3, "string/function/table");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  Matcher m;
  start(m, L, s, ls, p, lp);
  const bool anchored = lp > 0 && *p == '^';
  if (anchored)
    ++p;
  const char* src = s;
  const char* last_end = nullptr;
  lua_Integer count = 0;
  bool changed = false;
  while (count < most) {
    restart(m);
    const char* e = match(m, src, p);
    // An empty match where the last one ended is refused; one character is copied instead, so the
    // loop always moves forward.
    if (e && e != last_end) {
      ++count;
      changed = add_value(m, b, src, e, kind) || changed;
      src = last_end = e;
    } else if (src < m.subject_end) {
      luaL_addchar(&b, *src++);
    } else {
      break;
    }
    if (anchored)
      break;
  }
  // Nothing was replaced, so the subject itself is returned and the buffer is dropped. The count
  // may still be above zero.
  if (!changed) {
    lua_pushvalue(L, 1);
  } else {
    luaL_addlstring(&b, src, static_cast<size_t>(m.subject_end - src));
    luaL_pushresult(&b);
  }
  lua_pushinteger(L, count);
  return 2;
}

}  // namespace

void install_bounded_patterns(lua_State* L)
{
  const int top = lua_gettop(L);
  if (lua_getglobal(L, "string") == LUA_TTABLE) {
    const luaL_Reg functions[] = {
        {"find", bounded_find}, {"match", bounded_match}, {"gmatch", bounded_gmatch},
        {"gsub", bounded_gsub}, {nullptr, nullptr},
    };
    luaL_setfuncs(L, functions, 0);
  }
  // Drops what lua_getglobal pushed, whether or not it was a table.
  lua_settop(L, top);
}

}  // namespace lua_helper
