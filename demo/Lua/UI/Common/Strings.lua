-- Texts the demo shows (bundle lua_ui_common).
return {
  Title = "Emberlyn demo",
  Welcome = "欢迎来到 Emberlyn",
  LoggingIn = "正在登录游戏服务器 {0}",
  LoggedIn = "登录成功，角色：{0}",
  LoginFailed = "登录失败：{0}",
  BackKey = "返回键：退出游戏",
  Leaving = "演示结束，退出游戏",
}
