# korva-report: exit codes and the PDF it writes (read back with pdftotext),
# run as on a fresh machine: locale C.UTF-8, no locale setting of the module's.
function(run expected)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LC_ALL --unset=LC_NUMERIC --unset=KORVA_LOCALE
                            LANG=C.UTF-8 KORVA_SETTINGS=${OUT}/no-settings.ini ${REPORT} ${ARGN}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL expected)
        message(FATAL_ERROR "korva-report ${ARGN}: exit ${rc}, expected ${expected}\n${out}\n${err}")
    endif()
    set(LAST_ERR "${err}" PARENT_SCOPE)
endfunction()

set(pdf ${OUT}/batch.pdf)
file(REMOVE ${pdf})
run(0 received-products --company 1 --from 01/01/2026 --to 28/02/2026 --pdf ${pdf})
execute_process(COMMAND pdftotext -layout ${pdf} - OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pdftotext failed on ${pdf}")
endif()
foreach(expect "Relação Produtos Recepcionados" "1 - KORVA ALIMENTOS LTDA" "01/01/2026 a 28/02/2026"
               "Família:" "Total Geral :" "Total por Família :" "Pág. 1 de")
    string(FIND "${text}" "${expect}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the batch PDF lacks \"${expect}\":\n${text}")
    endif()
endforeach()

# Portuguese hand-off under C.UTF-8: Brazilian numbers (weights "1.234,567"), never "1,234.567".
string(REGEX MATCH "Total Geral :[^\n]*[0-9],[0-9][0-9][0-9]" grand "${text}")
if(NOT grand)
    message(FATAL_ERROR "no Brazilian grand total weight in the batch PDF:\n${text}")
endif()
string(REGEX MATCH "[0-9],[0-9][0-9][0-9]\\.[0-9]" english "${text}")
if(english)
    message(FATAL_ERROR "an English-style number \"${english}\" in the batch PDF:\n${text}")
endif()

run(0 received-products --company 1 --from 01/01/2026 --to 28/02/2026 --kind X --xlsx ${OUT}/batch.xlsx)
if(NOT EXISTS ${OUT}/batch.xlsx)
    message(FATAL_ERROR "no XLSX written")
endif()

run(3 received-products --company 1 --from 01/01/2020 --to 02/01/2020 --pdf ${OUT}/none.pdf)
string(FIND "${LAST_ERR}" "Não há dados para a Impressão do Relatório! " at)
if(at EQUAL -1)
    message(FATAL_ERROR "no-data message missing: ${LAST_ERR}")
endif()
if(EXISTS ${OUT}/none.pdf)
    message(FATAL_ERROR "a PDF was written although there is no data")
endif()

run(2 received-products --company 1 --from 02/01/2026 --to 01/01/2026 --pdf ${OUT}/x.pdf)
run(2 received-products --company 1 --from 31/02/2026 --to 01/03/2026 --pdf ${OUT}/x.pdf)
run(2 received-products --company 1 --from 01/01/2026 --to 01/02/2026 --kind Z --pdf ${OUT}/x.pdf)
run(2 received-products --company 1 --from 01/01/2026 --to 01/02/2026)
run(2 nothing)
run(1 received-products --company 9999 --from 01/01/2026 --to 01/02/2026 --pdf ${OUT}/x.pdf)
