-- A class with documented methods, the page completed in.
Car = {}

---Makes a car ready to drive.
-- @param string name its name
-- @return Car car the new car
function Car:init(name)
  self.name = name
  self.odometer = 0
  return self
end

---Where the car is.
-- @return number x east
-- @return number y north
function Car:position()
  return self.odometer
end

function Car:drive(speed)
  local distance = speed * 2

  self.odometer = self.odometer + distance
  return distance
end
