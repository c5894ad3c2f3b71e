-- The vocabulary every rule script runs against: the statements rule,
-- disable and hook, the length units, the scopes and the list wrappers.
-- Declarations and hooks are appended to lists held in locals as well as in
-- the globals, so a script that rebinds a global name cannot redirect them.
-- Every refusal is raised at level 2: its message names the script's line.

local declared = {}
__declared = declared
local hooks = {}
__hooks = hooks
local hook_stages = { after_fanout = true, after_grid = true, after_hand_off = true, after_rip_up = true }

local type, error, tostring, pairs, ipairs = type, error, tostring, pairs, ipairs
local floor = math.floor
local line_of = debug_line

-- The line of the script statement that called the vocabulary function
-- calling this one: level 1 is that function, level 2 its caller.
local function statement_line()
  if line_of then return line_of(3) end
  return 0
end

function hook(stage, run)
  if type(stage) ~= "string" or not hook_stages[stage] then
    error("hook takes a stage: after_fanout, after_grid, after_hand_off or after_rip_up", 2)
  end
  if type(run) ~= "function" then
    error("hook takes a function: hook('" .. stage .. "', function(view) ... end)", 2)
  end
  hooks[#hooks + 1] = { stage = stage, run = run, line = statement_line() }
end

-- Halves round upwards.
local function round(x)
  return floor(x + 0.5)
end

local function length(scale)
  return function(x)
    if type(x) ~= "number" then error("a length needs a number", 2) end
    return { __unit = "nm", value = round(x * scale) }
  end
end

mm = length(1000000.0)
um = length(1000.0)
nm = length(1)
mil = length(25400)

local function scope(text)
  return function(names)
    if type(names) == "string" then names = { names } end
    if type(names) ~= "table" then error(text .. " needs a name or a list of names", 2) end
    for _, name in ipairs(names) do
      if type(name) ~= "string" then error(text .. " takes names", 2) end
    end
    return { __scope = text, names = names }
  end
end

net_class = scope("net_class")
nets = scope("nets")
inside_courtyard = scope("courtyard")
inside_area = scope("area")
layers = scope("layers")
package = scope("package")
footprint = scope("footprint")

function everything()
  return { __scope = "everything", names = {} }
end

local function combine(text)
  return function(...)
    local parts = { ... }
    for _, part in ipairs(parts) do
      if type(part) ~= "table" or part.__scope == nil then error(text .. " combines scopes", 2) end
    end
    return { __scope = text, parts = parts }
  end
end

all_of = combine("all_of")
any_of = combine("any_of")
local negate = combine("not")
function not_(part)
  return negate(part)
end

function names(items)
  return { __list = "names", items = items }
end

function coords(items)
  return { __list = "coords", items = items }
end

local keys = { id = true, zone = true, kind = true, weight = true, when = true, set = true, kernel = true,
               doc = true, ref = true }

function rule(t)
  if type(t) ~= "table" then error("rule takes a table: rule{ id = ..., ... }", 2) end
  -- Table traversal order varies from state to state; name the least
  -- unknown key so that the message does not.
  local unknown
  for key in pairs(t) do
    if not keys[key] then
      local text = tostring(key)
      if unknown == nil or text < unknown then unknown = text end
    end
  end
  if unknown ~= nil then error("rule has no field '" .. unknown .. "'", 2) end
  if type(t.id) ~= "string" or t.id == "" then error("a rule needs an id", 2) end
  t.__line = statement_line()
  declared[#declared + 1] = t
end

function disable(id)
  if type(id) ~= "string" then error("disable takes a rule id", 2) end
  declared[#declared + 1] = { id = id, __disable = true, __line = statement_line() }
end
