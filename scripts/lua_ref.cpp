/*
 * Keeps Lua values alive in registry slots and carries them between C++ and the Lua stack. Reads
 * that may run script code share one path: note the stack top, push the value and its operands,
 * run a small C primitive through run_protected, capture the result with from_stack, and restore
 * the top. Casts and type queries push a copy, inspect it and pop it. Errors in protected reads
 * surface as exceptions, while call hands a script error back as a LuaResult. A reference must be
 * bound to a state before push, get, length, next or call.
 */
#include "scripts/lua_ref.h"

#include "scripts/lua_helper.h"

#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>

#include <lua.hpp>

namespace lua_helper {
namespace {

// The protected primitives. They hold no C++ object with a destructor, because a Lua error
// leaves them with a long jump.
int p_gettable(lua_State* L)
{
  lua_settop(L, 2);
  lua_gettable(L, 1);
  return 1;
}

int p_len(lua_State* L)
{
  lua_settop(L, 1);
  lua_len(L, 1);
  return 1;
}

// Looks tostring up at run time, so a script that replaced the global gets its own version run
// here, and the result need not be a string.
int p_tostring(lua_State* L)
{
  lua_settop(L, 1);
  lua_getglobal(L, "tostring");
  // The stack goes from [value, tostring] to [tostring, value], the order lua_call expects.
  lua_insert(L, 1);
  lua_call(L, 1, 1);
  return 1;
}

// The lookup honours an __index metamethod on the globals table, hence the protected call around
// it.
int p_getglobal(lua_State* L)
{
  lua_getglobal(L, lua_tostring(L, 1));
  return 1;
}

int p_next(lua_State* L)
{
  // lua_next needs a real table, so any other value is turned into a Lua error first.
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 2);
  // Two results mean an entry and none means the end; LuaRef::next tells them apart by the stack
  // height.
  return lua_next(L, 1) ? 2 : 0;
}

// lua_checkstack reports failure by its return value instead of raising a Lua error, so this is
// usable outside a protected call. Pushing without reserved slots would be undefined.
void check_stack(lua_State* L, int n)
{
  if (!lua_checkstack(L, n))
    throw std::runtime_error("Lua stack overflow");
}

// Runs `fn` over the `nargs` values on top of the stack, protected. On success the results are on
// the stack above `base`; on failure the stack is back at `base` and Lua's text is thrown.
void run_protected(lua_State* L, lua_CFunction fn, int nargs, int base)
{
  lua_pushcfunction(L, fn);
  // The arguments must be exactly the values above `base`. With base 3 and two arguments at 4 and
  // 5, the function is pushed at 6 and moved to 4, shifting the arguments to 5 and 6; results then
  // start at 4.
  lua_insert(L, base + 1);
  // A metamethod of a script's table runs here too.
  start_budget(L);
  if (lua_pcall(L, nargs, LUA_MULTRET, 0) != LUA_OK) {
    // Copied before the stack is cut back, since Lua may collect the string once nothing refers to
    // it.
    std::string text = error_text(L, -1);
    lua_settop(L, base);
    throw std::runtime_error(text);
  }
}

// An unbound reference stands for nil here. A bound one is pushed onto its own state's stack, so
// `L` must be that same state.
void push_or_nil(lua_State* L, const LuaRef& value)
{
  if (value.state())
    value.push();
  else
    lua_pushnil(L);
}

}  // namespace

std::optional<int> round_to_int(double value)
{
  if (!std::isfinite(value))
    return std::nullopt;
  const double r = std::round(value);
  // The range is tested after rounding: 2147483647.4 becomes 2147483647 and passes, 2147483647.5
  // becomes 2147483648 and is refused. Converting an out-of-range double to int would be
  // undefined.
  if (r < static_cast<double>(INT_MIN) || r > static_cast<double>(INT_MAX))
    return std::nullopt;
  return static_cast<int>(r);
}

std::string error_text(lua_State* L, int index)
{
  const int type = lua_type(L, index);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    // lua_tolstring turns a number into a string in place, so it works on a copy. This needs one
    // free stack slot.
    lua_pushvalue(L, index);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    std::string text(s, len);
    lua_pop(L, 1);
    return text;
  }
  // Metamethods are not consulted: an error raised with a table gives "(error object is a table
  // value)" even if it has __tostring.
  return std::string("(error object is a ") + lua_typename(L, type) + " value)";
}

// LUA_REFNIL occupies no registry slot; reading it yields nil and luaL_unref ignores it.
LuaRef::LuaRef(lua_State* L) : m_state(L), m_ref(LUA_REFNIL) {}

// Takes a registry slot of its own, so both references can be released independently. The Lua
// value is shared: a table changed through one is seen through the other.
LuaRef::LuaRef(const LuaRef& other) : m_state(other.m_state)
{
  if (m_state) {
    check_stack(m_state, 1);
    other.push();
    m_ref = luaL_ref(m_state, LUA_REGISTRYINDEX);
  }
}

LuaRef::LuaRef(LuaRef&& other) noexcept : m_state(other.m_state), m_ref(other.m_ref)
{
  // The source is left unbound, so its destructor does not free the slot that now belongs to this
  // object.
  other.m_state = nullptr;
  other.m_ref = LUA_NOREF;
}

LuaRef& LuaRef::operator=(const LuaRef& other)
{
  if (this != &other) {
    // Copying first means that a failed copy throws while the target still holds its old value.
    LuaRef copy(other);
    *this = std::move(copy);
  }
  return *this;
}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept
{
  if (this != &other) {
    // The old slot is given back before the new one is taken over; the self-assignment test above
    // keeps this from freeing the very slot being moved.
    release();
    m_state = other.m_state;
    m_ref = other.m_ref;
    other.m_state = nullptr;
    other.m_ref = LUA_NOREF;
  }
  return *this;
}

LuaRef::~LuaRef()
{
  release();
}

void LuaRef::release()
{
  if (m_state)
    luaL_unref(m_state, LUA_REGISTRYINDEX, m_ref);
  // Clearing the state makes a second release do nothing.
  m_state = nullptr;
  m_ref = LUA_NOREF;
}

LuaRef LuaRef::from_stack(lua_State* L, int index)
{
  check_stack(L, 1);
  // luaL_ref pops what it stores, so a duplicate is pushed and the caller's value stays where it
  // was.
  lua_pushvalue(L, index);
  return LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
}

LuaRef LuaRef::new_table(lua_State* L)
{
  check_stack(L, 1);
  lua_newtable(L);
  return LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
}

LuaRef LuaRef::global(lua_State* L, const std::string& name)
{
  check_stack(L, 3);
  const int base = lua_gettop(L);
  lua_pushstring(L, name.c_str());
  run_protected(L, p_getglobal, 1, base);
  // The registry slot keeps the value alive once the stack is cut back.
  LuaRef result = from_stack(L, -1);
  lua_settop(L, base);
  return result;
}

void LuaRef::push() const
{
  assert(m_state);
  lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_ref);
}

int LuaRef::type() const
{
  if (!m_state)
    return LUA_TNIL;
  check_stack(m_state, 1);
  push();
  const int t = lua_type(m_state, -1);
  lua_pop(m_state, 1);
  return t;
}

std::string LuaRef::type_name() const
{
  return m_state ? lua_typename(m_state, type()) : "nil";
}

bool LuaRef::is_nil() const
{
  return type() == LUA_TNIL;
}
bool LuaRef::is_number() const
{
  return type() == LUA_TNUMBER;
}
bool LuaRef::is_string() const
{
  return type() == LUA_TSTRING;
}
bool LuaRef::is_table() const
{
  return type() == LUA_TTABLE;
}
bool LuaRef::is_function() const
{
  return type() == LUA_TFUNCTION;
}

bool LuaRef::truthy() const
{
  if (!m_state)
    return false;
  check_stack(m_state, 1);
  push();
  const bool t = lua_toboolean(m_state, -1);
  lua_pop(m_state, 1);
  return t;
}

namespace {
// `push_value` must push exactly one value, which lua_setfield then pops. Pushing nil removes the
// key or leaves it absent.
template <class PushValue>
void raw_set(const LuaRef& table, const char* key, PushValue push_value)
{
  lua_State* L = table.state();
  assert(L && table.is_table());
  check_stack(L, 2);
  table.push();
  push_value(L);
  lua_setfield(L, -2, key);  // a table built here has no metatable: this is a raw write
  lua_pop(L, 1);
}
}  // namespace

LuaRef& LuaRef::set(const char* key, long long value)
{
  raw_set(*this, key, [value](lua_State* L) { lua_pushinteger(L, value); });
  return *this;
}

LuaRef& LuaRef::set(const char* key, double value)
{
  raw_set(*this, key, [value](lua_State* L) { lua_pushnumber(L, value); });
  return *this;
}

LuaRef& LuaRef::set(const char* key, bool value)
{
  raw_set(*this, key, [value](lua_State* L) { lua_pushboolean(L, value); });
  return *this;
}

// Without this overload a string literal would pick the bool one, because pointer to bool is a
// standard conversion and outranks the one to std::string. A null pointer is pushed as nil.
LuaRef& LuaRef::set(const char* key, const char* value)
{
  raw_set(*this, key, [value](lua_State* L) { lua_pushstring(L, value); });
  return *this;
}

LuaRef& LuaRef::set(const char* key, const std::string& value)
{
  raw_set(*this, key, [&value](lua_State* L) { lua_pushlstring(L, value.data(), value.size()); });
  return *this;
}

LuaRef& LuaRef::set(const char* key, const LuaRef& value)
{
  raw_set(*this, key, [&value](lua_State* L) { push_or_nil(L, value); });
  return *this;
}

LuaRef& LuaRef::append(const LuaRef& value)
{
  lua_State* L = m_state;
  assert(L && is_table());
  check_stack(L, 2);
  push();
  // With a raw length of 3 the value goes to index 4. Appending nil stores nothing, so the next
  // append targets the same index.
  const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, -1));
  push_or_nil(L, value);
  lua_rawseti(L, -2, n + 1);
  lua_pop(L, 1);
  return *this;
}

LuaRef& LuaRef::append(const std::string& value)
{
  return append(make_ref(m_state, value));
}

LuaRef LuaRef::get(const char* key) const
{
  lua_State* L = m_state;
  assert(L);
  check_stack(L, 4);
  const int base = lua_gettop(L);
  push();
  lua_pushstring(L, key);
  run_protected(L, p_gettable, 2, base);
  LuaRef result = from_stack(L, -1);
  lua_settop(L, base);
  return result;
}

LuaRef LuaRef::get(long long index) const
{
  lua_State* L = m_state;
  assert(L);
  check_stack(L, 4);
  const int base = lua_gettop(L);
  push();
  lua_pushinteger(L, index);
  run_protected(L, p_gettable, 2, base);
  LuaRef result = from_stack(L, -1);
  lua_settop(L, base);
  return result;
}

long long LuaRef::length() const
{
  lua_State* L = m_state;
  assert(L);
  check_stack(L, 3);
  const int base = lua_gettop(L);
  push();
  run_protected(L, p_len, 1, base);
  // __len may return anything, so the result goes through the integer cast: 3.0 gives 3, 2.5
  // throws kIntegerError and a non-number throws kCastError.
  LuaRef result = from_stack(L, -1);
  lua_settop(L, base);
  return result.cast<long long>();
}

std::string LuaRef::tostring() const
{
  lua_State* L = m_state;
  if (!L)
    return "nil";
  check_stack(L, 4);
  const int base = lua_gettop(L);
  push();
  run_protected(L, p_tostring, 1, base);
  std::string text;
  // Tests for a real string, so a number returned by a replaced tostring gives empty text.
  if (lua_type(L, -1) == LUA_TSTRING) {
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    text.assign(s, len);
  }
  lua_settop(L, base);
  return text;
}

// Start with a nil or unbound key and pass the same `key` back on the next call to advance. At the
// end both outputs keep their previous contents. A key that is not in the table raises a Lua
// error, thrown as an exception.
bool LuaRef::next(LuaRef& key, LuaRef& value) const
{
  lua_State* L = m_state;
  assert(L);
  check_stack(L, 5);
  const int base = lua_gettop(L);
  push();
  push_or_nil(L, key);
  run_protected(L, p_next, 2, base);
  const bool found = lua_gettop(L) - base == 2;
  if (found) {
    key = from_stack(L, -2);
    value = from_stack(L, -1);
  }
  lua_settop(L, base);
  return found;
}

namespace {
// The number on top of the stack as an integer within [lo, hi], popping it.
long long pop_integer(lua_State* L, long long lo, long long hi)
{
  // The type tag is compared because lua_tonumber would also accept a string such as "5". The
  // value is popped on failure too, so the caller's stack stays balanced.
  if (lua_type(L, -1) != LUA_TNUMBER) {
    lua_pop(L, 1);
    throw std::runtime_error(LuaRef::kCastError);
  }
  bool ok = false;
  long long result = 0;
  // Integers are compared as integers; going through double would lose exactness above 2^53.
  if (lua_isinteger(L, -1)) {
    const lua_Integer v = lua_tointeger(L, -1);
    ok = v >= lo && v <= hi;
    result = v;
  } else {
    const double d = lua_tonumber(L, -1);
    // 2^63 bounds the long long range exactly; narrower targets check again below.
    ok = std::isfinite(d) && d == std::floor(d) && d >= -9223372036854775808.0 &&
         d < 9223372036854775808.0;
    // The conversion is defined only inside the range checked above. 3.0 gives 3 and 3.5 is
    // refused; 1e10 converts but then fails the int limits. The upper bound is strict because 2^63
    // itself does not fit.
    if (ok) {
      result = static_cast<long long>(d);
      ok = result >= lo && result <= hi;
    }
  }
  lua_pop(L, 1);
  if (!ok)
    throw std::runtime_error(LuaRef::kIntegerError);
  return result;
}

// Numeric strings are refused as in pop_integer, but NaN and infinities pass through.
double pop_number(lua_State* L)
{
  if (lua_type(L, -1) != LUA_TNUMBER) {
    lua_pop(L, 1);
    throw std::runtime_error(LuaRef::kCastError);
  }
  const double d = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return d;
}
}  // namespace

template <>
int LuaRef::cast<int>() const
{
  if (!m_state)
    throw std::runtime_error(kCastError);
  check_stack(m_state, 1);
  push();
  return static_cast<int>(pop_integer(m_state, INT_MIN, INT_MAX));
}

template <>
long long LuaRef::cast<long long>() const
{
  if (!m_state)
    throw std::runtime_error(kCastError);
  check_stack(m_state, 1);
  push();
  return pop_integer(m_state, LLONG_MIN, LLONG_MAX);
}

template <>
double LuaRef::cast<double>() const
{
  if (!m_state)
    throw std::runtime_error(kCastError);
  check_stack(m_state, 1);
  push();
  return pop_number(m_state);
}

template <>
float LuaRef::cast<float>() const
{
  const double d = cast<double>();
  // Compared as double before narrowing, so 1e39 and the infinities are refused. Precision lost
  // within the range is accepted.
  if (std::isnan(d) || d > FLT_MAX || d < -FLT_MAX)
    throw std::runtime_error(kFloatError);
  return static_cast<float>(d);
}

template <>
std::string LuaRef::cast<std::string>() const
{
  const int t = type();
  // Covers the unbound case as well, since type() reports nil there and the state is not touched.
  if (t != LUA_TSTRING && t != LUA_TNUMBER)
    throw std::runtime_error(kCastError);
  check_stack(m_state, 1);
  push();
  size_t len = 0;
  const char* s = lua_tolstring(m_state, -1, &len);  // converts the pushed copy only
  std::string text(s, len);
  lua_pop(m_state, 1);
  return text;
}

LuaResult LuaRef::call(std::initializer_list<LuaRef> args) const
{
  lua_State* L = m_state;
  assert(L);
  // Room for the arguments, the function, and one spare slot for the copy error_text makes.
  check_stack(L, static_cast<int>(args.size()) + 2);
  const int base = lua_gettop(L);
  push();
  for (const LuaRef& arg : args)
    push_or_nil(L, arg);
  start_budget(L);
  if (lua_pcall(L, static_cast<int>(args.size()), LUA_MULTRET, 0) != LUA_OK) {
    std::string text = error_text(L, -1);
    lua_settop(L, base);
    return LuaResult::failure(std::move(text));
  }
  // The call replaces function and arguments with its results, so with base 3 and a new top of 6
  // there are three, at 4 to 6. Nil results count and are kept.
  const int count = lua_gettop(L) - base;
  std::vector<LuaRef> values;
  values.reserve(count);
  for (int i = 1; i <= count; ++i)
    values.push_back(from_stack(L, base + i));
  lua_settop(L, base);
  return LuaResult::success(std::move(values));
}

LuaRef make_ref(lua_State* L, long long value)
{
  check_stack(L, 1);
  lua_pushinteger(L, value);
  LuaRef r = LuaRef::from_stack(L, -1);
  lua_pop(L, 1);
  return r;
}

LuaRef make_ref(lua_State* L, const std::string& value)
{
  check_stack(L, 1);
  lua_pushlstring(L, value.data(), value.size());
  LuaRef r = LuaRef::from_stack(L, -1);
  lua_pop(L, 1);
  return r;
}

LuaRef make_ref(lua_State* L, const char* value)
{
  // Tested first because building a std::string from a null pointer is undefined. The nil returned
  // is bound to the state.
  if (!value)
    return LuaRef(L);
  return make_ref(L, std::string(value));
}

LuaResult LuaResult::failure(std::string message)
{
  LuaResult r;
  r.m_ok = false;
  r.m_error = std::move(message);
  return r;
}

LuaResult LuaResult::success(std::vector<LuaRef> values)
{
  LuaResult r;
  r.m_ok = true;
  r.m_values = std::move(values);
  return r;
}

}  // namespace lua_helper
