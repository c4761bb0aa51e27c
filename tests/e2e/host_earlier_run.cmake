# The host runs a keyword job with the earlier release loaded through --lib and with the
# current release: both runs take place and succeed. With *REDO_CFG set the earlier release
# keeps its two rest-information files, the current release removes them; only the earlier
# release saves its traced curves to tmp.crv, and its job header has no technology arguments,
# job values or unique id.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# A V-valley along x: two planes meeting at z 0 and rising to z 10 at y = +-10.
file(WRITE ${WORK}/part.stl
"solid v
facet normal 0 -0.7 0.7
outer loop
vertex 0 0 0
vertex 20 0 0
vertex 20 10 10
endloop
endfacet
facet normal 0 -0.7 0.7
outer loop
vertex 0 0 0
vertex 20 10 10
vertex 0 10 10
endloop
endfacet
facet normal 0 0.7 0.7
outer loop
vertex 0 0 0
vertex 0 -10 10
vertex 20 -10 10
endloop
endfacet
facet normal 0 0.7 0.7
outer loop
vertex 0 0 0
vertex 20 -10 10
vertex 20 0 0
endloop
endfacet
endsolid v
")
file(WRITE ${WORK}/run.CFG "*APPROX     part.stl\n*APT        job.pof\n*FRRADIUS   2\n*REF_RADIUS 5\n*REDO_CFG   1\n")

foreach(release earlier current)
  file(REMOVE ${WORK}/tmpx.rif ${WORK}/tmpy.rif ${WORK}/job.pof ${WORK}/tmp.crv)
  if(release STREQUAL "earlier")
    set(lib_args --lib ${LIB})
  else()
    set(lib_args "")
  endif()
  execute_process(COMMAND ${HOST} ${lib_args} kvRmat -Srun.CFG WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT err MATCHES "exec=1 signal=0")
    message(FATAL_ERROR "${release} release: exit status ${rc}\n${err}")
  endif()
  if(NOT EXISTS ${WORK}/job.pof)
    message(FATAL_ERROR "${release} release wrote no job.pof")
  endif()
  file(READ ${WORK}/job.pof pof)
  if(NOT pof MATCHES "0: cycle\\(")
    message(FATAL_ERROR "${release} release: no cycle record in job.pof\n${pof}")
  endif()
  if(release STREQUAL "earlier")
    if(NOT EXISTS ${WORK}/tmpx.rif OR NOT EXISTS ${WORK}/tmpy.rif)
      message(FATAL_ERROR "the earlier release removed its rest-information files")
    endif()
    if(NOT EXISTS ${WORK}/tmp.crv)
      message(FATAL_ERROR "the earlier release saved no tmp.crv under *REDO_CFG")
    endif()
    if(pof MATCHES "10: tr\\(tech\\)|0: technology\\(|0: ucid\\(|firstPosition|o[MLA]\\[")
      message(FATAL_ERROR "the earlier release wrote current-release header or object lines\n${pof}")
    endif()
  else()
    if(EXISTS ${WORK}/tmpx.rif OR EXISTS ${WORK}/tmpy.rif)
      message(FATAL_ERROR "the current release kept its rest-information files")
    endif()
    if(EXISTS ${WORK}/tmp.crv)
      message(FATAL_ERROR "the current release saved tmp.crv")
    endif()
    if(NOT pof MATCHES "10: tr\\(tech\\)" OR NOT pof MATCHES "0: ucid\\(")
      message(FATAL_ERROR "the current release wrote no technology header\n${pof}")
    endif()
  endif()
endforeach()
