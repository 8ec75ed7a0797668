# Files compiled alone rather than in a batch of their target
# (cmake/Unity.cmake): each has a private name that an earlier file of its
# batch also has. A new file can move others into another batch: a clash
# shows as a redefinition, a conflicting declaration or an ambiguous call
# in a file of a batch, and that file goes on this list.
set(TESSARINE_UNITY_ALONE
  src/quillmere/composer/ComposerExportSheet.cpp
  src/quillmere/composer/SetRow.cpp
  src/quillmere/model/AppModelLoad.cpp
  src/quillmere/parts/BestOpeningCard.cpp
  src/quillmere/parts/CaptureParts.cpp
  src/quillmere/parts/MapParts.cpp
  src/quillmere/parts/WhatChangedStrip.cpp
  src/quillmere/preview/PhoneStage.cpp
  src/quillmere/preview/PreviewPaint.cpp
  src/quillmere/snapshot/SnapshotScreens.cpp
  src/quillmere/snapshot/SnapshotTemplates.cpp
  src/quillmere/theme/ControlsAccessible.cpp
  src/quillmere/theme/Labels.cpp
  src/stillbrook/facade/checks/CheckWorkPlay.cpp
  src/stillbrook/store/ParsersAppStore.cpp
  tests/quillmere/settings/SupportSheetTest.cpp
  tests/quillmere/window/AccessibleNamesTest.cpp
  tests/quillmere/services/FileChooserTest.cpp
  tests/quillmere/window/BoardKeysTest.cpp
  tests/quillmere/window/ComposerKeysTest.cpp
  tests/quillmere/window/OptimizeKeysTest.cpp
  tests/quillmere/window/PreviewKeysTest.cpp
  tests/quillmere/window/ReachTest.cpp
  tests/quillmere/window/WindowKeysTest.cpp
  tests/quillmere/setup/SetupSheetsTest.cpp
  tests/stillbrook/captions/RulesTest.cpp
  tests/stillbrook/composer/StorageTest.cpp
  tests/stillbrook/db/DatabaseTest.cpp
  tests/stillbrook/searchads/AppleAdsWebTest.cpp
  tests/stillbrook/store/DayCacheTest.cpp
  tests/stillbrook/store/ReadersTest.cpp
  tests/stillbrook/markets/TablesTest.cpp
)
