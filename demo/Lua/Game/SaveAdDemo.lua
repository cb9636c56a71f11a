-- After the login: keeps a few values in a save file, copies the save to the object store and back
-- into a second file, and asks for one rewarded video. Every result is printed.
--
-- The object store's credentials come with every transfer; a deployed game gets short-lived ones
-- from its server. The player's stand-in store accepts any, so the demo takes them from the
-- environment and falls back to placeholders.
local SaveAdDemo = {}

local Cloud = {
  SecretId = os.getenv("EMBERLYN_DEMO_COS_SECRET_ID") or "demo-secret-id",
  SecretKey = os.getenv("EMBERLYN_DEMO_COS_SECRET_KEY") or "demo-secret-key",
  Token = os.getenv("EMBERLYN_DEMO_COS_TOKEN") or "demo-token",
  EndPoint = "ap-demo",
  Bucket = "emberlyn-demo-saves",
  ValidSeconds = 1800,
}

-- Results still to come (the cloud copy, the video), and the wall-clock limit of the wait for them.
local pending = 0
local startedAt = 0
local WaitSeconds = 10

local SavePath = "saves/hero.sav"
local CopyPath = "saves/hero_copy.sav"
local RemotePath = "demo/hero.sav"

local function Transfer(start, locals, remotes, done)
  local now = os.time()
  start(locals, remotes, now, now + Cloud.ValidSeconds, Cloud.SecretId, Cloud.SecretKey, Cloud.Token,
    Cloud.EndPoint, Cloud.Bucket, done)
end

local function SaveAndCopy(roleName)
  SaveHelper.Init()
  SaveHelper.SaveString("hero", roleName or "nobody", SavePath)
  SaveHelper.SaveNumber("gold", 1250, SavePath)
  SaveHelper.SaveNumber("level", 7, SavePath)
  print("save: " .. table.concat(SaveHelper.GetKeys(SavePath), ",") .. " kept in " .. SavePath)

  pending = pending + 1
  Transfer(SaveHelper.StartUploadFile, { SavePath }, { RemotePath }, function(uploaded)
    print("save: upload " .. (uploaded and "done" or "failed"))
    if not uploaded then pending = pending - 1 return end
    Transfer(SaveHelper.StartDownloadFile, { CopyPath }, { RemotePath }, function(downloaded)
      pending = pending - 1
      print("save: download " .. (downloaded and "done" or "failed"))
      if downloaded then
        print(string.format("save: the copy holds hero=%s gold=%d level=%d",
          SaveHelper.GetString("hero", CopyPath, "?"), SaveHelper.GetNumber("gold", CopyPath, -1),
          SaveHelper.GetNumber("level", CopyPath, -1)))
      end
    end)
  end)
end

local function RewardedVideo()
  pending = pending + 1
  AdHelper.InitSDK("emberlyn-demo", "Emberlyn Demo", false, function(ok, message)
    print("ads: init " .. tostring(ok) .. " (" .. message .. ")")
    if not ok then pending = pending - 1 return end
    AdHelper.LoadAndPlayRewardAd("demo-reward-slot", "demo-player", 1, function(granted, reward)
      pending = pending - 1
      print("ads: reward " .. (granted and "granted" or "not granted") .. " (" .. reward .. ")")
    end)
  end)
end

function SaveAdDemo.Run(roleName)
  startedAt = os.time()
  SaveAndCopy(roleName)
  RewardedVideo()
end

-- True while results are still due (at most WaitSeconds): the game waits for them before it quits.
function SaveAdDemo.Busy()
  return pending > 0 and os.time() - startedAt < WaitSeconds
end

return SaveAdDemo
