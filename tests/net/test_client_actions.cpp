/*
 * Checks how client actions are created by number, write their request parameters and decode
 * replies, all without a connection. Requests go into a NetWriter whose text is compared, while
 * replies are packed by GameServer::BuildPackage and pushed through a real NetReader, so head
 * parsing runs as well as body decoding. A decoded action then hands its result to callbacks. The
 * tests also read and write the process-wide GameSetting, and the fixture resets the engine before
 * and after each of them.
 */
#include <gtest/gtest.h>

#include "app/AppConst.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "net/ActionFactory.h"
#include "net/DESAlgorithmNew.h"
#include "net/DefaultHeadFormater.h"
#include "net/NetReader.h"
#include "net/NetWriter.h"
#include "tools/GameServer.h"

using namespace emberlyn;
using emberlyn::tools::GameServer;

namespace {

// Lowest byte first: 300 becomes 2C 01 00 00. The cast to unsigned keeps the shift well defined
// for negative values.
Bytes Le32(int32_t v) {
  Bytes b;
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  return b;
}
// The prefix counts bytes, not characters: "名字" is two characters but six bytes in UTF-8, so it
// starts with 06 00 00 00.
Bytes Str(const std::string& s) {
  Bytes b = Le32(static_cast<int32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
// A bare {1} among the parts is a Bytes holding one byte of value 1, which is how the tests write
// single-byte fields.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A non-zero status must still be accepted by PushNetStream, as the failed role test depends on
// it. EXPECT is used because ASSERT cannot return from a function with a result.
std::shared_ptr<NetReader> Reply(int32_t status, int32_t actionId, const Bytes& body, const std::string& desc = "") {
  auto r = std::make_shared<NetReader>(std::make_shared<DefaultHeadFormater>());
  EXPECT_TRUE(r->PushNetStream(GameServer::BuildPackage(status, 3, desc, actionId, "", body), NetworkType::Socket,
                               ResponseContentType::Stream));
  return r;
}

class ActionTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::Reset(); }
  void TearDown() override { engine::Engine::Reset(); }
};

TEST_F(ActionTest, FactoryMakesTheBuiltInActionsByNumber) {
  for (int32_t id : {1001, 1002, 1005, 1008}) {
    auto a = ActionFactory::Create(id);
    ASSERT_TRUE(a) << id;
    EXPECT_EQ(a->ActionId(), id);
    EXPECT_NE(a, ActionFactory::Create(id));  // a new object every time
  }
  EXPECT_EQ(ActionFactory::Create(42), nullptr);
  EXPECT_EQ(ActionFactory::Create(std::any(ActionType::World))->ActionId(), 1008);
  struct Custom : BaseAction {
    Custom() : BaseAction(2001) {}
    void SendParameter(NetWriter& w, const ActionParam*) override { w.WriteInt32("x", 1); }
    void DecodePackage(NetReader&) override {}
    std::shared_ptr<ActionResult> GetResponseData() override { return nullptr; }
  };
  EXPECT_EQ(ActionFactory::Create(2001), nullptr);  // a miss is cached ...
  // The registered name is "Action" followed by the number that Create is asked for.
  ActionFactory::Register("Action2001", [] { return std::make_shared<Custom>(); });
  ASSERT_TRUE(ActionFactory::Create(2001));  // ... and replaced by a registration
}

TEST_F(ActionTest, ParametersMatchNamesWithoutCaseAndKeepASingleValueApart) {
  ActionParam p;
  // Values are kept with their exact type, so the text is passed as std::string; a bare literal
  // would be stored as a pointer and Get<std::string> would throw.
  p.Set("roleName", std::string("hero"));
  EXPECT_EQ(p.Get<std::string>("ROLENAME"), "hero");
  p.Set("ROLEname", std::string("other"));
  EXPECT_EQ(p.ToArray().size(), 1u);
  EXPECT_EQ(p.Get<std::string>("rolename"), "other");
  EXPECT_FALSE(p["missing"].has_value());
  EXPECT_THROW(p.Get<int>("roleName"), std::bad_any_cast);
  // Built from one value, the parameter object is in single-value mode: a later Set is dropped
  // silently and the list of pairs stays empty.
  ActionParam single(std::any(7));
  EXPECT_TRUE(single.HasValue);
  single.Set("ignored", 1);
  EXPECT_FALSE(single["ignored"].has_value());
  EXPECT_TRUE(single.ToArray().empty());
  EXPECT_EQ(single.GetValue<int>(), 7);
  int visited = 0;
  ActionParam many;
  for (const char* k : {"a", "b", "c"}) many.Set(k, 1);
  // Returning false stops the walk: the first visit gives 1 < 2 and goes on, the second gives 2 <
  // 2 and ends it, so the third pair is not seen.
  many.Foreach([&](const std::string&, const std::any&) { return ++visited < 2; });
  EXPECT_EQ(visited, 2);
}

TEST_F(ActionTest, LoginWritesItsParametersInOrderWithTheEncodedPassword) {
  auto& s = GameSetting::Instance();
  s.Pid = "p 1";
  s.Password = "pa55";
  NetWriter w;
  auto a = ActionFactory::Create(1001);
  a->Send(nullptr, w);
  std::string text = w.UserData();
  // What precedes actionId is taken from the text itself, so the test does not pin those values,
  // just the order and content of what follows.
  std::string common = text.substr(0, text.find("&actionId="));
  std::string pwd = DESAlgorithmNew().EncodePwd("pa55", s.ClientPasswordKey());
  // The space in the Pid becomes "+". The password is encoded a second time for comparison, which
  // requires the same input and key to give the same text.
  EXPECT_EQ(text, common + "&actionId=1001&Pid=p+1&Pwd=" + NetWriter::url_encode(pwd) +
                      "&DeviceID=" + NetWriter::url_encode(s.DeviceID));
  // Role creation without parameters is an error for the sender's caller.
  EXPECT_THROW(ActionFactory::Create(1005)->Send(nullptr, w), std::exception);
}

TEST_F(ActionTest, RoleCreationSkipsMissingParametersAndRejectsOtherTypes) {
  ActionParam p;
  p.Set("ROLENAME", std::string("hero"));
  p.Set("HeadID", std::string("3"));  // no Sex: a null text, so no pair
  NetWriter w;
  ActionFactory::Create(1005)->Send(&p, w);
  std::string text = w.UserData();
  std::string pairs = text.substr(text.find("&actionId="));
  EXPECT_EQ(pairs.substr(0, pairs.find("&RetailID=")), "&actionId=1005&UserName=hero&HeadID=3");
  // An int where the action reads text is an error, unlike the missing value above, which merely
  // leaves out its pair.
  p.Set("Sex", 1);
  NetWriter w2;
  EXPECT_THROW(ActionFactory::Create(1005)->Send(&p, w2), std::bad_any_cast);
}

TEST_F(ActionTest, DecodingFillsTheResultAndStoresTheRoleName) {
  auto login = ActionFactory::Create(1001);
  engine::LogCapture log;
  // The body has no field names, so the parts must stand in the order the action reads them: two
  // texts, one byte, one 32-bit number.
  ASSERT_TRUE(login->TryDecodePackage(*Reply(0, 1001, Cat({Str("sid"), Str("uid-9"), {1}, Le32(5)}))));
  auto r = login->GetResponseData();
  EXPECT_EQ(r->Get<std::string>("SessionID"), "sid");
  EXPECT_EQ(r->Get<std::string>("UserID"), "uid-9");
  EXPECT_TRUE(r->Get<bool>("AnyRole"));
  EXPECT_EQ(r->Get<int32_t>("ChatRoomt"), 5);
  EXPECT_TRUE(log.Contains("GetUserId:uid-9"));

  auto role = ActionFactory::Create(1008);
  ASSERT_TRUE(role->TryDecodePackage(
      *Reply(0, 1008, Cat({Le32(42), Str("名字"), Str("h"), {2}, Le32(1), Le32(2), Le32(3), Le32(4)}))));
  // The last number of the body is checked because it comes out right just when the fields before
  // it were read with the right widths.
  EXPECT_EQ(role->GetResponseData()->Get<int32_t>("LifeMaxNum"), 4);
  EXPECT_EQ(role->GetResponseData()->Get<uint8_t>("Sex"), 2);
  EXPECT_EQ(GameSetting::Instance().RoleName, "名字");

  // A decode that runs past the body still succeeds with empty values.
  auto shortRole = ActionFactory::Create(1008);
  ASSERT_TRUE(shortRole->TryDecodePackage(*Reply(0, 1008, Le32(42))));
  EXPECT_EQ(shortRole->GetResponseData()->Get<int32_t>("LvNum"), 0);
  EXPECT_TRUE(log.Contains(" Failed: 长度越界 NetReader: getInt1008"));
}

TEST_F(ActionTest, FailedRoleInfoGivesTheCallbackNoResultAndCallbackErrorsAreLogged) {
  auto role = ActionFactory::Create(1008);
  std::vector<std::shared_ptr<ActionResult>> seen;
  role->AddCallback([&](std::shared_ptr<ActionResult> r) { seen.push_back(r); });
  engine::LogCapture log;
  // Decoding reports true even for status 7; the failure shows in the log and in the null result
  // passed on below.
  ASSERT_TRUE(role->TryDecodePackage(*Reply(7, 1008, {}, "no role")));
  role->OnCallback(role->GetResponseData());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], nullptr);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Action 1008 error 7-no role"));

  // Kept in a variable because RemoveCallback needs the same callback again to find it.
  GameAction::ResultCallback thrower = [](std::shared_ptr<ActionResult>) { throw std::runtime_error("boom"); };
  role->AddCallback(thrower);
  role->OnCallback(nullptr);
  EXPECT_TRUE(log.Contains("Action 1008 callback process error:boom"));
  // The throwing callback did not keep the first one from running a second time.
  EXPECT_EQ(seen.size(), 2u);
  role->RemoveCallback(thrower);
  EXPECT_EQ(role->CallbackCount(), 1u);
}

}  // namespace
