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

# The screens: no screen's folder includes another's, since what two screens
# share lives on a floor below both (parts, boardrules, theme). The pairs left
# are a screen that shows another screen's whole panel, or a page of a screen
# kept in a folder of its own, each with why; the check also fails on a pair
# listed here that no longer includes the other. Every folder is a screen or
# one of the floors below or above them (`not_screens`), so a new folder is
# sorted into one or the other.
set(not_screens theme services model imports boardrules parts window snapshot app)
set(screens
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
  dictation)
set(screen_pairs_left
  # The board and the map each host the keyword inspector, a whole side panel
  # that follows the model's selection, beside their own grid and plot.
  board->inspector
  map->inspector
  # The template library and editor are pages of the composer's Screenshots
  # tab, built on its state, pages and hooks; they are its own parts in
  # folders of their own.
  templateeditor->composer
  templatelibrary->composer)

# The headers of model/ a screen's folder may include (ModelReach.cmake):
# the models, which the shared one owns and hands out (only the window's
# assembly holds the shared one itself, ScreenReach.cmake), the narrow parts
# the shared one is made of, and the plain values,
# state and hand-over to the work pool they give out. Any other header of the
# model is the models' own; a new header is put here, or not, on purpose.
set(screen_model_headers
  # The shared model and the models it hands out.
  AppModel.h
  ShownAppModel.h
  ChecksModel.h
  SheetsModel.h
  SidebarModel.h
  BoardModel.h
  MapModel.h
  OptimizeModel.h
  HistoryModel.h
  SettingsModel.h
  AlertsModel.h
  DataFilesModel.h
  ComposerModel.h
  # The narrow parts the shared model is made of, which a screen is handed
  # by themselves: the selection and its lists, the feedback, the hand-over
  # and the whole reload.
  SelectionState.h
  Feedback.h
  Handover.h
  WholeReload.h
  # The Settings cards' work, which holds no state of its own.
  SettingsCardsWork.h
  # The hand-over to the work pool: the models' templates (Background.h) and
  # a screen's own reads off the GUI thread (Worker.h, WorkPool.h,
  # ScreenReads.h).
  Background.h
  Worker.h
  WorkPool.h
  ScreenReads.h
  # The values and state objects the models give out: the selection, tab and
  # cell (Navigation.h), the jobs, toast, landed cells and hover
  # (StatusState.h), a step's outcome (Attempt.h), the readings' index
  # (HistoryIndex.h), a field's change-only setter (Assign.h), the app icons
  # (IconStore.h) and the AI chooser's shared state (AIState.h).
  Navigation.h
  StatusState.h
  Attempt.h
  HistoryIndex.h
  Assign.h
  IconStore.h
  AIState.h)

set(floor 0)
foreach(area ${floors})
  math(EXPR floor "${floor} + 1")
  set(floor_${area} ${floor})
endforeach()
