/*
 * Supplies the player-visible Chinese messages for unpacking and updating as compile-time
 * constants, usable without an instance; those ending in a colon leave room for a value after
 * them.
 */
#pragma once
// Fixed texts of the boot screen.
namespace vorn {

struct AppTextData {
  static constexpr const char* StartExtract = "开始解压游戏资源(不消耗网络流量)";
  static constexpr const char* Extracting = "首次游戏,解压资源中(不消耗网络流量):";
  static constexpr const char* FinishExtract = "资源解压完成";
  static constexpr const char* UpdateStart = "开始检查游戏更新";
  static constexpr const char* UpdateFail = "游戏更新失败,请检查网络正常后,点击确定重新下载";
  static constexpr const char* UpdateSuccess = "游戏更新成功,正在进入游戏,请稍候";
  static constexpr const char* Updateing = "更新中:";
  // Names both buttons, confirm to retry and cancel to quit, so a dialog showing it needs both.
  static constexpr const char* Reupdate = "点击确定重新尝试更新,点击取消退出游戏";
  static constexpr const char* DownloadProgress = "当前文件更新进度:";
};

}  // namespace vorn
