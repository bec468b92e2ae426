# Prints a workbook as JSON for the sheet tests: sheet names, the first
# sheet's cells as "kind:value" texts and its column widths.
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
print(json.dumps({"sheets": wb.sheetnames, "rows": rows, "widths": widths}))
