-- Scene views in the demo: an actor whose life-cycle and data the scripts follow through the view
-- components, and a screen capture once the game has shown a few frames.
local SceneDemo = {}

function SceneDemo.Start()
  local actor = GameObject.Create("DemoActor")
  local view = SceneDelegateView.Get(actor)
  view.OnStartAction = function() print("scene: actor started") end
  view.OnDestroyAction = function() print("scene: actor gone") end

  local params = ParamSet.Get(actor)
  params:Add("class", "knight")
  params:Add("level", "7")
  params:Add("level", "8")
  print("scene: actor is a " .. params:GetValue("class") .. " of level " .. params:GetValue("level"))

  local tag = CustomTag.Get(actor)
  tag.Tag = "hero"

  -- Shakes would come from the phone's acceleration; a headless run has none, so this only listens.
  local shake = PhoneShake.Get(actor)
  shake.OnShaked = function() print("scene: shaken") end
  shake:StartListenShake(1.5)

  Routine.Start(function()
    Routine.WaitSeconds(1)
    CameraUtil.CaptureScreenToFileAsyns("demo/after-login", function(ok, where)
      print("scene: capture " .. (ok and "written" or ("failed: " .. tostring(where))))
      GameObject.Destroy(actor)
    end)
  end)
end

return SceneDemo
