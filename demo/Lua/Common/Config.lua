-- Where the demo logs in. The player puts the address of its test game server and the request
-- signing key into the environment; a deployed game would take them from its own settings.
local Config = {}

Config.Server = os.getenv("EMBERLYN_GAME_SERVER") or "127.0.0.1:9001"
Config.SignKey = os.getenv("EMBERLYN_SIGN_KEY") or ""
-- Seconds of play after the login before the demo quits, and the wall-clock limit of the login.
Config.PlaySeconds = 3
Config.LoginTimeout = 10
-- Seconds after the login before the list screen and the widgets panel open over the world.
Config.ScreensAfterSeconds = 1.5

return Config
