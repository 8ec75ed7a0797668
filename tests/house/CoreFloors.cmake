# The core's floors, lowest first: an area may include only the areas on its
# own floor or below. Read by the floor check (Floors.cmake) and by the
# storage check (StorageBehindFacade.cmake); a new area gets its row here in
# the same commit.
set(floor_platform 1)
set(floor_values 1)
set(floor_markets 1)
set(floor_model 2)
set(floor_log 3)
set(floor_secrets 3)
set(floor_telemetry 3)
set(floor_db 4)
set(floor_store 4)
set(floor_scoring 4)
set(floor_audit 4)
set(floor_asc 4)
set(floor_ai 4)
set(floor_facade 5)
set(floor_board 5)
set(floor_alerts 5)
set(floor_agent 5)
set(floor_searchads 5)
set(floor_starter 5)
set(floor_map 5)
set(floor_composerbase 5)
set(floor_composer 5)
set(floor_templates 5)
set(floor_preview 5)
set(floor_imports 5)
set(floor_capture 5)
set(floor_captions 5)
set(floor_templateai 5)
set(floor_mcp 6)
set(floor_reports 6)
set(floor_reportpdf 6)
set(floor_demo 6)
set(floor_support 6)
# A floor whose areas include each other has an order, from the top down:
# an area may use only the areas after it, and every area of the floor is
# in it. On a floor without one, no area includes another of its floor.
set(order4 asc ai store db scoring audit)
set(order5 templateai captions capture preview map facade composer templates composerbase board searchads
  starter alerts agent imports)
set(order6 mcp reportpdf reports demo support)
