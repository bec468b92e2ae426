# Prints a workbook as JSON for the sheet tests: sheet names, the first
# sheet's cells as "kind:value" texts, their number formats, its column
# widths, frozen panes, filter range and which header cells are bold.
import datetime
import json
import sys

import openpyxl


def cell_text(cell):
    v = cell.value
    if v is None:
        return "-"
    if isinstance(v, bool):
        return "b:%s" % v
    if isinstance(v, int):
        return "i:%d" % v
    if isinstance(v, float):
        return "f:%r" % v
    if isinstance(v, datetime.datetime):
        return "d:%s|%s" % (v.isoformat(), cell.number_format)
    return "s:%s" % v


wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = [[cell_text(c) for c in row] for row in ws.iter_rows()]
if all(t == "-" for row in rows for t in row):
    rows = []
widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
formats = [[c.number_format for c in row] for row in ws.iter_rows()]
bold = [bool(c.font and c.font.b) for c in next(ws.iter_rows(max_row=1), [])]
print(json.dumps({"sheets": wb.sheetnames, "rows": rows, "widths": widths,
                  "formats": formats, "freeze": ws.freeze_panes or "",
                  "filter": ws.auto_filter.ref or "", "bold": bold}))
