# Turns the commands one window of the program received into those that a program drawing line
# by line sent it: no "set samples 2", and each plot command of many lines cut into a plot
# command of its first line and a replot command for each further line, in order. The terms
# of a plot command are joined by ", ", which no term holds.
$0 == "set samples 2" { next }
/^plot / {
    count = split(substr($0, 6), terms, ", ")
    print "plot " terms[1]
    for (i = 2; i <= count; i++) print "replot " terms[i]
    next
}
{ print }
