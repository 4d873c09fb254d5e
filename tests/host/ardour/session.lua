-- Drives Ardour headless (ardour7-lua, Dummy backend) for the Ardour session
-- test. Two commands:
--
--   create DIR NAME INPUT FRAMES TRACK...
--       a new session with one stereo track per TRACK ("name:format:depth:
--       speed:mix", format VST3 or LV2, knobs 0 to 10), each playing the
--       stereo file INPUT (FRAMES long) from the start; saved. A TRACK may go
--       on with ":DEPTH-STEPS:MIX-STEPS", each "sample=value,sample=value,...":
--       that knob's automation lane then holds those values as steps (discrete
--       interpolation, state Play) from each sample on.
--   export DIR NAME FRAMES EXPORTS [save]
--       loads the session and writes EXPORTS/<track>.wav (FRAMES long,
--       32-bit float) for each track, with only that track connected to the
--       master bus; then saves the session if asked to.
--
-- Everything the test checks is printed as lines starting with "tidewell ".

io.stdout:setvbuf ("line")
local command = arg[1]
local knobIds = { on = "chorus_on", depth = "chorus_depth", speed = "chorus_speed", mix = "chorus_mix",
                  mode = "stereo_proc" }
local knobNames = { on = "Chorus", depth = "Chorus Depth", speed = "Chorus Speed", mix = "Chorus Mix",
                    mode = "Processing Mode" }
local switches = { on = true, mode = true }
local exportPreset = "1f4c3cb6-3c52-4a8e-9d0e-6a1d5e2b7c11"   -- float-wav.preset

local function fail (message)
    print ("tidewell error " .. message)
    io.stdout:flush ()
    os.exit (1)
end

local function startEngine ()
    local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
    if backend:isnil () then fail ("no Dummy backend") end
    backend:set_device_name ("Silence")
    backend:set_sample_rate (48000)
    backend:set_buffer_size (512)
    if AudioEngine:start (false) ~= 0 then fail ("the audio engine did not start") end
end

local function readFile (path)
    local f = assert (io.open (path, "rb"))
    local text = f:read ("a")
    f:close ()
    return text
end

local function writeFile (path, text)
    local f = assert (io.open (path, "wb"))
    f:write (text)
    f:close ()
end

-- The plug-in on a route, and its controls by parameter ID. The VST3 exposes
-- normalised values (0 to 1), the LV2 the plug-in's own units (0 to 10 for
-- the knobs; 0 or 1 for the switches in both).
local function pluginOf (route)
    local i = 0
    while true do
        local proc = route:nth_plugin (i)
        if proc:isnil () then return nil end
        if proc:display_name ():find ("Tidewell1") then return proc end
        i = i + 1
    end
end

local function knobControls (proc)
    local controls = {}
    local automatable = proc:to_automatable ()
    local isVst3 = proc:to_insert ():type () == ARDOUR.PluginType.VST3
    for parameter in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (parameter, false)
        local name = control:desc ().label
        for knob, label in pairs (knobNames) do
            if name == label or control:name ():find (":" .. knobIds[knob] .. "$") then
                controls[knob] = { control = control, scale = (isVst3 and not switches[knob]) and 10 or 1 }
            end
        end
    end
    return controls
end

local function report (session)
    for route in session:get_routes ():iter () do
        local track = route:to_track ()
        if not track:isnil () then
            local proc = pluginOf (route)
            if proc == nil then fail ("no plug-in on " .. route:name ()) end
            local insert = proc:to_insert ()
            print (string.format ("tidewell plugin track=%s format=%s instances=%d inputs=%d outputs=%d",
                                  route:name (),
                                  insert:type () == ARDOUR.PluginType.VST3 and "VST3" or "LV2",
                                  insert:get_count (),
                                  insert:natural_input_streams ():n_audio (),
                                  insert:natural_output_streams ():n_audio ()))
            for knob, entry in pairs (knobControls (proc)) do
                print (string.format ("tidewell value track=%s %s=%.9g", route:name (), knob,
                                      entry.control:get_value () * entry.scale))
            end
        end
    end
end

local function connectOnly (session, chosen)
    local master = session:master_out ()
    for route in session:get_routes ():iter () do
        if not route:to_track ():isnil () then
            route:output ():disconnect_all (nil)
            if route:name () == chosen then
                for c = 0, 1 do
                    route:output ():audio (c):connect (master:input ():audio (c):name ())
                end
            end
        end
    end
end

-- The plug-ins stay inactive except while their own track is exported:
-- Ardour runs active inserts on silence while the transport is stopped, and
-- the LFO would run on for as long as that takes. An inactive one is not run.
-- (They are saved inactive, yet the VST3 runs after a load until it is
-- deactivated again.)
local function setActive (route, active)
    local proc = pluginOf (route)
    if active then proc:activate () else proc:deactivate () end
end

local function exportTracks (session, frames, folder)
    -- A fresh export object each time (a reused one writes an empty file
    -- the second time), each kept until the end, never collected (see there).
    keptExports = {}
    for route in session:get_routes ():iter () do
        if not route:to_track ():isnil () then
            local name = route:name ()
            connectOnly (session, name)
            setActive (route, true)
            local export = session:simple_export ()
            keptExports[#keptExports + 1] = export
            export:set_folder (folder)
            export:set_name (name)
            export:set_range (0, frames)
            if not export:set_preset (exportPreset) then fail ("the export preset is not installed") end
            if not export:run_export () then fail ("exporting " .. name .. " failed") end
            setActive (route, false)
            print ("tidewell exported track=" .. name)
        end
    end
end

-- Ardour has no scripted audio import: the input file goes into the
-- session's audio folder, and its two channels, a region on each track's
-- playlist, are written into the saved session.
local function addRegions (dir, name, input, frames)
    local audioFile = "tidewell-input.wav"
    writeFile (dir .. "/interchange/" .. name .. "/audiofiles/" .. audioFile, readFile (input))

    local path = dir .. "/" .. name .. ".ardour"
    local xml = readFile (path)
    local nextId = tonumber (xml:match ('id%-counter="(%d+)"')) + 1
    local function newId () nextId = nextId + 1; return nextId end

    local left, right = newId (), newId ()
    local sources = ""
    for channel, id in ipairs ({ left, right }) do
        sources = sources .. string.format (
            '    <Source name="%s" type="audio" flags="" id="%d" captured-for="" channel="%d" origin="" gain="1"/>\n',
            audioFile, id, channel - 1)
    end
    xml = xml:gsub ("<Sources/>", "<Sources>\n" .. sources .. "  </Sources>", 1)

    -- Ardour's timeline counts superclock ticks: 282240000 a second.
    local length = string.format ("a%d@a0", frames * (282240000 // 48000))
    local regionCount = 0
    xml = xml:gsub ('(<Playlist [^>]-type="audio"[^>]-)/>', function (head)
        regionCount = regionCount + 1
        -- Fades off: the region must play the file sample for sample.
        return head .. ">\n" .. string.format (
            '      <Region name="tidewell-input.%d" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" '
            .. 'whole-file="0" import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" '
            .. 'position-locked="0" valid-transients="0" start="a0" length="%s" sync-position="a0" '
            .. 'ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" '
            .. 'contents="0" envelope-active="0" default-fade-in="0" default-fade-out="0" fade-in-active="0" '
            .. 'fade-out-active="0" scale-amplitude="1" id="%d" type="audio" first-edit="nothing" '
            .. 'source-0="%d" source-1="%d" master-source-0="%d" master-source-1="%d" channels="2"/>\n',
            regionCount, length, newId (), left, right, left, right) .. "    </Playlist>"
    end)
    xml = xml:gsub ('id%-counter="%d+"', 'id-counter="' .. (nextId + 1) .. '"', 1)
    writeFile (path, xml)
    return regionCount
end

-- Steps on a knob's automation lane: "sample=value,..." in the knob's units.
local function automate (entry, steps)
    local control = entry.control
    local list = control:alist ()
    list:set_interpolation (Evoral.InterpolationStyle.Discrete)
    for at, value in steps:gmatch ("(%d+)=([-%d.]+)") do
        list:add (Temporal.timepos_t (tonumber (at)), tonumber (value) / entry.scale, false, false)
    end
    control:set_automation_state (ARDOUR.AutoState.Play)
end

local function create (dir, name, input, frames, tracks)
    local session = create_session (dir, name, 48000)
    if session == nil then fail ("cannot create the session") end

    for _, track in ipairs (tracks) do
        local trackName, format, depth, speed, mix, depthSteps, mixSteps =
            track:match ("^([^:]+):([^:]+):([^:]+):([^:]+):([^:]+):?([^:]*):?([^:]*)$")
        local list = session:new_audio_track (2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order,
                                              ARDOUR.TrackMode.Normal, true)
        local track = list:front ()
        -- The track's panner would only scale by one; out of the way, so the
        -- master bus gets what the plug-in made.
        track:panner_shell ():set_bypassed (true)

        local plugin = ARDOUR.LuaAPI.new_plugin (session, "Tidewell1",
                                                 format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2, "")
        if plugin:isnil () then fail ("Ardour does not know the " .. format .. " plug-in") end
        if track:add_processor_by_index (plugin, 0, nil, true) ~= 0 then fail ("cannot insert the " .. format) end

        local controls = knobControls (plugin)
        for knob, value in pairs ({ depth = tonumber (depth), speed = tonumber (speed), mix = tonumber (mix) }) do
            if controls[knob] == nil then fail ("no " .. knob .. " control on the " .. format) end
            controls[knob].control:set_value (value / controls[knob].scale, PBD.GroupControlDisposition.NoGroup)
        end
        if depthSteps ~= "" then automate (controls.depth, depthSteps) end
        if mixSteps ~= "" then automate (controls.mix, mixSteps) end
    end

    -- Let the plug-ins take the values before the state is saved.
    sleep (1)
    for route in session:get_routes ():iter () do
        if not route:to_track ():isnil () then setActive (route, false) end
    end
    session:save_state ("", false, false, false, false, false)
    close_session ()

    if addRegions (dir, name, input, frames) ~= #tracks then fail ("not every track got its region") end
end

-- Exporting in the process that created the session crashes Ardour 7.3 far
-- more often than in a process that only loads it: the exports always run in
-- a process of their own.
local function export (dir, name, frames, exports, save)
    local session = load_session (dir, name)
    if session == nil then fail ("cannot load the session") end
    for route in session:get_routes ():iter () do
        if not route:to_track ():isnil () then setActive (route, false) end
    end
    exportTracks (session, frames, exports)
    -- Once every plug-in has run. The values Ardour shows come from the
    -- session it loaded: the VST3's from its state, the LV2's from its saved
    -- control ports.
    report (session)
    if save then session:save_state ("", false, false, false, false, false) end
end

startEngine ()
if command == "create" then
    local tracks = {}
    for i = 6, #arg do tracks[#tracks + 1] = arg[i] end
    create (arg[2], arg[3], arg[4], tonumber (arg[5]), tracks)
elseif command == "export" then
    export (arg[2], arg[3], tonumber (arg[4]), arg[5], arg[6] == "save")
else
    fail ("unknown command " .. tostring (command))
end
print ("tidewell done")
io.stdout:flush ()
-- Not closed: Ardour 7.3 frees an export's port channels twice when the
-- export is destroyed. Everything is saved by now.
os.exit (0)
