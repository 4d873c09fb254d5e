-- Drives Ardour headless (ardour7-lua, Dummy backend) for the LV2 presets
-- test (ardour7-lua keeps a "--" for itself, so "/" separates the lists):
--
--   presets.lua DIR PLUGIN... / LABEL...
--       a new session in DIR; for each LV2 plug-in (by name) and each preset
--       label, whether Ardour's preset list for the plug-in holds it (and
--       under which URI); for each one it holds, a new instance made with
--       that preset chosen, as Ardour's plug-in selector does, and the
--       values its controls then show.
--
-- Everything the test checks is printed as lines starting with "tidewell ".

io.stdout:setvbuf ("line")
local controlIds = { Chorus = "chorus_on", ["Chorus Depth"] = "chorus_depth", ["Chorus Speed"] = "chorus_speed",
                     ["Chorus Mix"] = "chorus_mix", ["Processing Mode"] = "stereo_proc" }

local function fail (message)
    print ("tidewell error " .. message)
    io.stdout:flush ()
    os.exit (1)
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if backend:isnil () then fail ("no Dummy backend") end
backend:set_device_name ("Silence")
backend:set_sample_rate (48000)
backend:set_buffer_size (512)
if AudioEngine:start (false) ~= 0 then fail ("the audio engine did not start") end

local plugins, labels, target = {}, {}, nil
target = plugins
for i = 2, #arg do
    if arg[i] == "/" then target = labels else target[#target + 1] = arg[i] end
end

local session = create_session (arg[1], "presets", 48000)
if session == nil then fail ("cannot create the session") end

-- The LV2's controls show the plug-in's own units.
local function values (proc)
    local shown = {}
    local automatable = proc:to_automatable ()
    for parameter in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (parameter, false)
        local id = controlIds[control:desc ().label]
        if id ~= nil then shown[#shown + 1] = string.format ("%s=%.9g", id, control:get_value ()) end
    end
    return table.concat (shown, " ")
end

for _, name in ipairs (plugins) do
    local proc = ARDOUR.LuaAPI.new_plugin (session, name, ARDOUR.PluginType.LV2, "")
    if proc:isnil () then fail ("Ardour does not know the LV2 plug-in " .. name) end
    local plugin = proc:to_insert ():plugin (0)
    for _, label in ipairs (labels) do
        local record = plugin:preset_by_label (label)
        if record == nil then
            print (string.format ("tidewell preset plugin=%s|label=%s|found=0", name, label))
        else
            print (string.format ("tidewell preset plugin=%s|label=%s|found=1|uri=%s|user=%s", name, label, record.uri,
                                  tostring (record.user)))
            local chosen = ARDOUR.LuaAPI.new_plugin (session, name, ARDOUR.PluginType.LV2, label)
            if chosen:isnil () then fail ("cannot make " .. name .. " with " .. label) end
            print (string.format ("tidewell loaded plugin=%s|label=%s|last=%s|values=%s", name, label,
                                  chosen:to_insert ():plugin (0):last_preset ().label, values (chosen)))
        end
    end
end

print ("tidewell done")
io.stdout:flush ()
os.exit (0)
