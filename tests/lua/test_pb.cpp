// The pb module against a protoc-made descriptor set (tests/lua/proto).
#include <gtest/gtest.h>

#include "lua/PbModule.h"
#include "binder/State.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the module in a bare State without the host or its bindings. Errors arrive through the sink
// and collect in errors, where Last() finds the newest.
class Pb : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before anything runs, so that a failure to load the descriptors below already has a
    // message to show.
    state.SetErrorSink([this](const std::string& e) { errors.push_back(e); });
    lua_State* L = state.L();
    // Calls the opener directly and stores the one value it returns as the global pb, so the
    // scripts in these tests need no require.
    lua_pushcfunction(L, &emberlyn::lua::OpenPb);
    lua_call(L, 0, 1);
    lua_setglobal(L, "pb");
    std::string desc = emberlyn::testing::ReadFile(EMBERLYN_PB_TEST_DESC);
    // Descriptor sets are binary and may hold zero bytes, hence the explicit length. DESC stays
    // global because a later test loads it again.
    lua_pushlstring(L, desc.data(), desc.size());
    lua_setglobal(L, "DESC");
    ASSERT_TRUE(Run("assert(pb.load(DESC))")) << Last();
  }
  bool Run(const std::string& code) { return state.DoString(code, "=pb_test"); }
  std::string Last() const { return errors.empty() ? "" : errors.back(); }
  emberlyn::lua::State state;
  std::vector<std::string> errors;
};

// Enum fields accept a name or a number but always read back as names here: quality = 1 returns as
// "RARE", and jobs = { 1, "WARRIOR" } as "WARRIOR" twice. The field mail is nil when unset, unlike
// the plain scalars of the empty message, which read as defaults.
TEST_F(Pb, RoundTripOfEveryKindOfField) {
  ASSERT_TRUE(Run(R"(
    local role = {
      id = 42, name = "艾琳", job = "MAGE", exp = -5, gold = 123456789012, online = true, rate = 0.25,
      blob = "\0\1\2", pos = { x = 1.5, y = -2 },
      items = { { id = 1, quality = "EPIC", label = "sword" }, { id = 2, quality = 1 } },
      skills = { 3, 1, 4 }, stats = { str = 10, int = 20 }, phone = 13800138000, jobs = { 1, "WARRIOR" },
    }
    local bytes = pb.encode("game.Role", role)
    local r = pb.decode("game.Role", bytes)
    assert(r.id == 42 and r.name == "艾琳" and r.job == "MAGE")
    assert(r.exp == -5 and r.gold == 123456789012 and r.online == true and r.rate == 0.25)
    assert(r.blob == "\0\1\2" and r.pos.x == 1.5 and r.pos.y == -2)
    assert(#r.items == 2 and r.items[1].label == "sword" and r.items[1].quality == "EPIC")
    assert(r.items[2].quality == "RARE" and r.items[2].label == "")
    assert(#r.skills == 3 and r.skills[3] == 4)
    assert(r.stats.str == 10 and r.stats.int == 20)
    assert(r.phone == 13800138000 and r.mail == nil)
    assert(r.jobs[1] == "WARRIOR" and r.jobs[2] == "WARRIOR")
    -- Unset scalars read as defaults, unset messages as nil.
    local empty = pb.decode("game.Role", "")
    assert(empty.id == 0 and empty.name == "" and empty.job == "JOB_NONE" and empty.pos == nil)
    assert(#empty.items == 0 and next(empty.stats) == nil)
    -- A leading dot is accepted in type names.
    assert(pb.decode(".game.Position", pb.encode("game.Position", { x = 3 })).x == 3)
  )")) << Last();
}

// Lua numbers are doubles and cannot tell 9007199254740993 (2^53 + 1) from its neighbour
// 9007199254740992. Large values therefore come back as 64-bit cdata, which tostring() prints with
// LL or ULL. The inputs are the lowest signed and the highest unsigned value, given as decimal
// strings because a plain number literal would be rounded before encode saw it.
TEST_F(Pb, SixtyFourBitValuesKeepEveryBit) {
  ASSERT_TRUE(Run(R"(
    local big = pb.decode("game.Role", pb.encode("game.Role", { exp = "-9223372036854775808",
                                                                 gold = "18446744073709551615" }))
    assert(tostring(big.exp) == "-9223372036854775808LL", tostring(big.exp))
    assert(tostring(big.gold) == "18446744073709551615ULL", tostring(big.gold))
    -- cdata values encode back unchanged.
    local again = pb.decode("game.Role", pb.encode("game.Role", { exp = big.exp, gold = big.gold }))
    assert(again.exp == big.exp and again.gold == big.gold)
    local near = pb.decode("game.Role", pb.encode("game.Role", { exp = 9007199254740993LL }))
    assert(tostring(near.exp) == "9007199254740993LL")
  )")) << Last();
}

// Each bad call must raise, and its message must name the type, field or value at fault. A
// misspelt key such as 'nmae' is an error too, so a typo in a script cannot silently drop a field.
TEST_F(Pb, ErrorsSayWhatIsWrong) {
  struct Case {
    const char* code;
    const char* expected;
  };
  // Backslashes are doubled so that Lua, not C++, reads the escapes: '\\255' reaches the script as
  // \255, one byte. 2^40 is a whole number but too large for id, so it tests the range and not the
  // integer check that 1.5 meets.
  const Case cases[] = {
      {"pb.encode('game.Nope', {})", "unknown message type 'game.Nope'"},
      {"pb.decode('game.Nope', '')", "unknown message type 'game.Nope'"},
      {"pb.decode('game.Role', '\\255\\255\\255')", "bytes do not parse as game.Role"},
      {"pb.encode('game.Role', { nmae = 'x' })", "game.Role has no field 'nmae'"},
      {"pb.encode('game.Role', { id = 'x' })", "game.Role.id: bad integer 'x'"},
      {"pb.encode('game.Role', { id = 1.5 })", "expected an integer"},
      {"pb.encode('game.Role', { id = 2^40 })", "integer out of range"},
      {"pb.encode('game.Role', { job = 'CLERIC' })", "has no value 'CLERIC'"},
      {"pb.encode('game.Role', { items = { { id = 1, quality = 9 } } })", "common.Quality has no value 9"},
      {"pb.encode('game.Role', { items = { { label = 'x' } } })", "required fields missing"},
      {"pb.encode('game.Role', { pos = 5 })", "game.Role.pos: expected a table"},
      {"pb.encode('game.Role', { online = 1 })", "expected a boolean"},
      {"pb.load('not a descriptor set')", "pb.load: bad descriptor set bytes"},
  };
  for (const Case& c : cases) {
    // Without this, a case that raised nothing new could pass on the message of the case before
    // it.
    errors.clear();
    EXPECT_FALSE(Run(c.code)) << c.code;
    // Only a part of the message is matched, so the text around it may differ.
    EXPECT_NE(Last().find(c.expected), std::string::npos) << c.code << "\n" << Last();
  }
}

// The cycle runs once through a single field and once through a repeated one, since both must
// count towards the depth bound. Without the bound, encoding would recurse until the stack ran
// out. The chain at the end has 91 nodes, root included, and stays below the limit of 100; it runs
// in the same state, after both failures.
TEST_F(Pb, TablesThatHoldThemselvesRaiseAnErrorInsteadOfCrashing) {
  const char* cases[] = {
      "local t = { value = 1 }; t.next = t; pb.encode('game.Node', t)",
      "local t = { value = 1 }; t.kids = { t }; pb.encode('game.Node', t)",
  };
  for (const char* code : cases) {
    errors.clear();
    EXPECT_FALSE(Run(code)) << code;
    EXPECT_NE(Last().find("nested deeper than 100 levels"), std::string::npos) << code << "\n" << Last();
  }
  // Deep but finite nesting below the bound still encodes, and the module works afterwards.
  ASSERT_TRUE(Run(R"(
    local root = { value = 0 }
    local t = root
    for i = 1, 90 do t.next = { value = i }; t = t.next end
    local r = pb.decode("game.Node", pb.encode("game.Node", root))
    for i = 1, 90 do r = r.next end
    assert(r.value == 90)
  )")) << Last();
}

// SetUp has already loaded DESC into this state, so this is the second load: it succeeds and
// returns 0 as its second result.
TEST_F(Pb, LoadingTheSameSetTwiceIsHarmless) {
  ASSERT_TRUE(Run("local ok, n = pb.load(DESC); assert(ok and n == 0)")) << Last();
}

}  // namespace
