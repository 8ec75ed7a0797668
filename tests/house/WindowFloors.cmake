# The window's floors, lowest first: each folder has a floor of its own, so
# the arrows between folders run one way and there are no circles. Read by
# the floor check (FloorCheck.cmake); a new folder gets its row here, above the
# folders it uses, in the same commit.
set(half quillmere)
set(floors
  theme
  services
  model
  imports
  boardrules
  parts
  inspector
  captions
  capture
  preview
  setup
  settings
  signin
  composer
  board
  templatelibrary
  templateeditor
  map
  history
  optimize
  dictation
  window
  snapshot
  app)

set(floor 0)
foreach(area ${floors})
  math(EXPR floor "${floor} + 1")
  set(floor_${area} ${floor})
endforeach()
