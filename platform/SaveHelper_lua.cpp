// Scripts see SaveHelper's store and transfers; numbers are Lua numbers, key lists Lua arrays and
// the transfer lists Lua arrays of texts.
#include "binder/Binder.h"
#include "platform/SaveAdBindings.h"
#include "platform/SaveHelper.h"

namespace emberlyn {

void RegisterSaveHelperBindings(lua::Binder& b) {
  using S = SaveHelper;
  b.Module("SaveHelper")
      .StaticFunction("Init", &S::Init)
      .StaticFunction("SaveString", &S::SaveString)
      .StaticFunction("GetString", &S::GetString)
      .StaticFunction("SaveNumber", &S::SaveNumber)
      .StaticFunction("GetNumber", &S::GetNumber)
      .StaticFunction("HaveData", &S::HaveData)
      .StaticFunction("DeleteData", &S::DeleteData)
      .StaticFunction("GetKeys", &S::GetKeys)
      .StaticFunction("FileExists", &S::FileExists)
      .StaticFunction("DeleteFile", &S::DeleteFile)
      .StaticFunction("StartUploadFile", &S::StartUploadFile)
      .StaticFunction("StartDownloadFile", &S::StartDownloadFile);
}

void RegisterSaveAdBindings(lua::Binder& b) {
  RegisterSaveHelperBindings(b);
  RegisterAdHelperBindings(b);
}

}  // namespace emberlyn
