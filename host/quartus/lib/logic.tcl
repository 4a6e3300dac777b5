# What a design does with its pins, as far as the simulated board runs it: counters clocked by
# an input and reset by another, and outputs that follow counter bits, inputs or constant
# levels. quartus_map reads it from the top-level design unit; quartus_asm compiles it into the
# raw bit file's design section (host/jtag/PinDesign.h), which the simulated device runs.
#
# Recognised in the top-level architecture or module, and followed through plain assignments
# from signal to signal:
#   VHDL     process (clk, rst) begin
#              if rst = '0' then q <= (others => '0');
#              elsif rising_edge(clk) then q <= q + 1; end if;
#            end process;
#            (also clk'event and clk = '1', falling edges, a reset inside the clock branch,
#            q - 1, q <= q, a register that samples an input)
#            led <= std_logic_vector(q(25 downto 22));  led <= q;  y <= '0';  y <= not a;
#   Verilog  always @(posedge clk or negedge rst_n) if (!rst_n) q <= 0; else q <= q + 1;
#            assign led = q[25:22];  assign y = ~a;  assign z = 1'b1;
# An output driven any other way is logic the board cannot run.
#
# The answer is a dict: "registers" (name -> width low clock edge reset active value step, for
# counters; or follow and invert, for a register that samples an input) and "pins" (lower-case
# port bit, as quartus_map names pins -> {const LEVEL}, {counter REGISTER BIT},
# {follow INPUT-BIT INVERT} or {none}).

namespace eval ::qs::logic {
    variable assignments {}  ;# of the process being read: {target ctx from to}
    variable info {}         ;# name -> {width low scalar dir}; dir is in, out or "" for signals
    variable wires {}        ;# "name index" -> bit source
    variable registers {}
    variable vhdl 1
}

proc ::qs::logic::extract {top reader} {
    variable info
    variable wires {}
    variable registers {}
    variable vhdl [expr {$reader eq "vhdl"}]
    upvar #0 ::qs::hdl::lib lib
    set entity $lib([string tolower $top])
    set archs [dict get $entity archs]
    set arch [lindex $archs end]
    if {$arch eq "" || [dict exists $arch netlist_regs] || $reader ni {vhdl verilog}} {
        return [dict create registers {} pins [none_for $entity]]
    }
    set info {}
    foreach p [dict get $entity ports] {
        set scalar [expr {[dict get $p width] <= 1 && ![dict exists $p vector]}]
        set dir [dict get $p dir]
        dict set info [dict get $p lower] [list [dict get $p width] [dict get $p low] $scalar \
            [expr {$dir eq "in" ? "in" : ($dir in {out buffer inout} ? "out" : "")}]]
    }
    dict for {name sw} [dict get $arch signals] {
        if {[dict exists $info $name] || [lindex $sw 1] > 0} continue
        set low [expr {[llength $sw] > 2 ? [lindex $sw 2] : 0}]
        dict set info $name [list [lindex $sw 0] $low [expr {[lindex $sw 0] <= 1}] ""]
    }
    set text [::qs::read_file [dict get $arch file]]
    if {$vhdl} {
        ::qs::hdl::load_tokens [::qs::hdl::tokenize_vhdl $text]
        read_vhdl [dict get $arch name] [dict get $arch entity] [dict get $arch env]
    } else {
        ::qs::hdl::load_tokens [::qs::hdl::tokenize_verilog $text]
        read_verilog [dict get $arch entity] [dict get $arch env]
    }
    set pins {}
    foreach p [dict get $entity ports] {
        if {[dict get $p dir] ni {out buffer inout}} continue
        foreach key [bits [dict get $p lower]] { dict set pins [pin_name $key] [resolve $key 0 0] }
    }
    return [dict create registers $registers pins $pins]
}

proc ::qs::logic::none_for {entity} {
    set pins {}
    foreach p [dict get $entity ports] {
        if {[dict get $p dir] ni {out buffer inout}} continue
        foreach bit [::qs::hdl::port_bits $p] { dict set pins [string tolower $bit] {none} }
    }
    return $pins
}

# The bits of a name from left to right (most significant first) as "name index" keys; the
# index is empty for a single bit.
proc ::qs::logic::bits {name} {
    variable info
    if {![dict exists $info $name]} { return {} }
    lassign [dict get $info $name] width low scalar
    if {$scalar} { return [list "$name {}"] }
    set keys {}
    for {set i [expr {$low + $width - 1}]} {$i >= $low} {incr i -1} { lappend keys "$name $i" }
    return $keys
}

# The port bit name quartus_map gives a key: led[3], or clk.
proc ::qs::logic::pin_name {key} {
    lassign $key name index
    return [expr {$index eq "" ? $name : "$name\[$index\]"}]
}

# What drives a bit, followed through wires: {const L}, {counter R BIT}, {follow PIN INVERT} or
# {none}.
proc ::qs::logic::resolve {key invert depth} {
    variable info
    variable wires
    variable registers
    lassign $key name index
    if {$depth > 32} { return {none} }
    if {[dict exists $registers $name]} {
        set r [dict get $registers $name]
        set bit [expr {$index eq "" ? 0 : $index - [dict get $r low]}]
        if {[dict exists $r follow]} {
            return [list follow [dict get $r follow] [expr {$invert ^ [dict get $r invert]}]]
        }
        if {$invert} { return {none} }
        return [list counter $name $bit]
    }
    if {[dict exists $info $name] && [lindex [dict get $info $name] 3] eq "in"} {
        return [list follow [pin_name $key] $invert]
    }
    if {![dict exists $wires $key]} { return {none} }
    set src [dict get $wires $key]
    switch -- [lindex $src 0] {
        const { return [list const [expr {[lindex $src 1] ^ $invert}]] }
        ref {
            lassign $src - from inv
            return [resolve $from [expr {$invert ^ $inv}] [expr {$depth + 1}]]
        }
    }
    return {none}
}

# ---- Expressions ------------------------------------------------------------------------------

# The bits of the expression in tokens from..to, left to right: {const L} or {ref KEY INVERT};
# every bit at one level is {fill L}, a Verilog number of no set width {num VALUE}. Empty when
# the reader cannot work it out.
proc ::qs::logic::expr_bits {from to env} {
    variable info
    variable vhdl
    upvar #0 ::qs::hdl::T T ::qs::hdl::L L
    # Type conversions and brackets around the whole change no bits.
    while {$from < $to} {
        set w [lindex $L $from]
        if {$w in {std_logic_vector std_ulogic_vector unsigned signed to_stdlogicvector
                std_logic std_ulogic} && [lindex $L [expr {$from + 1}]] eq "("
                && [::qs::logic::closes [expr {$from + 1}] $to]} {
            set from [expr {$from + 2}]
            incr to -1
        } elseif {$w eq "(" && [::qs::logic::closes $from $to]
                && !($vhdl && [lindex $L [expr {$from + 1}]] eq "others")} {
            incr from
            incr to -1
        } else {
            break
        }
    }
    if {$from > $to} { return {} }
    set first [lindex $L $from]
    if {$first in {not ~ !}} {
        set inner [expr_bits [expr {$from + 1}] $to $env]
        set out {}
        foreach b $inner {
            switch -- [lindex $b 0] {
                const - fill { lappend out [list [lindex $b 0] [expr {1 - [lindex $b 1]}]] }
                num { return {} }
                ref { lappend out [list ref [lindex $b 1] [expr {1 - [lindex $b 2]}]] }
            }
        }
        return $out
    }
    set kind [lindex $T $from 0]
    if {$from == $to} {
        if {$kind eq "chr" && $first in {'0' '1'}} { return [list [list const [string index $first 1]]] }
        if {$kind eq "num" && !$vhdl} {
            set v [number $first]
            if {$v eq ""} { return {} }
            return [list [list num $v]]
        }
        if {$kind eq "str"} { return [string_bits $first] }
        if {$kind eq "id" && [dict exists $info $first]} {
            return [lmap k [bits $first] {list ref $k 0}]
        }
        return {}
    }
    # (others => '0') and the Verilog fills '0 and '1.
    if {$vhdl && $first eq "(" && [lindex $L [expr {$from + 1}]] eq "others"
            && [lindex $L [expr {$from + 2}]] eq "=>" && $from + 4 == $to
            && [lindex $L [expr {$from + 3}]] in {'0' '1'}} {
        return [list [list fill [string index [lindex $L [expr {$from + 3}]] 1]]]
    }
    if {$kind eq "id" && [dict exists $info $first]} {
        set open [lindex $L [expr {$from + 1}]]
        if {($vhdl && $open eq "(") || (!$vhdl && $open eq "\[")} {
            if {![closes [expr {$from + 1}] $to]} { return {} }
            return [select $first [expr {$from + 2}] [expr {$to - 1}] $env]
        }
    }
    return {}
}

# Whether the bracket at k closes exactly at `to`.
proc ::qs::logic::closes {k to} {
    upvar #0 ::qs::hdl::L L
    set d 0
    for {set j $k} {$j <= $to} {incr j} {
        set w [lindex $L $j]
        if {$w in {( \[ \{}} { incr d } elseif {$w in {) \] \}}} {
            if {[incr d -1] == 0} { return [expr {$j == $to}] }
        }
    }
    return 0
}

# A slice or bit of a name: tokens from..to inside the brackets.
proc ::qs::logic::select {name from to env} {
    upvar #0 ::qs::hdl::L L
    set split -1
    set ascending 0
    for {set j $from} {$j <= $to} {incr j} {
        if {[lindex $L $j] in {downto to :}} {
            set split $j
            set ascending [expr {[lindex $L $j] eq "to"}]
            break
        }
    }
    if {$split < 0} {
        set i [::qs::hdl::eval_int $from $to $env]
        if {$i eq ""} { return {} }
        return [list [list ref "$name $i" 0]]
    }
    set a [::qs::hdl::eval_int $from [expr {$split - 1}] $env]
    set b [::qs::hdl::eval_int [expr {$split + 1}] $to $env]
    if {$a eq "" || $b eq ""} { return {} }
    set out {}
    set step [expr {$a <= $b ? 1 : -1}]
    for {set i $a} {$step > 0 ? $i <= $b : $i >= $b} {incr i $step} { lappend out [list ref "$name $i" 0] }
    return $out
}

# "0101", B"0101", X"F": constant bits.
proc ::qs::logic::string_bits {text} {
    if {![regexp -nocase {^([box]?)"([0-9a-f_]*)"$} $text -> radix digits]} { return {} }
    set digits [string map {_ ""} $digits]
    set per [dict get {"" 1 b 1 o 3 x 4} [string tolower $radix]]
    set out {}
    foreach d [split $digits ""] {
        if {$per == 1 && $d ni {0 1}} { return {} }
        scan $d %x v
        for {set i [expr {$per - 1}]} {$i >= 0} {incr i -1} { lappend out [list const [expr {($v >> $i) & 1}]] }
    }
    return $out
}

# A Verilog number: 26, 1'b0, 8'hFF, 'd3; empty for one with x or z digits.
proc ::qs::logic::number {text} {
    set t [string map {_ ""} [string tolower $text]]
    if {[string is digit -strict $t]} { return [scan $t %d] }
    if {[regexp {^([0-9]*)'s?([bodh])([0-9a-f]+)$} $t -> size radix digits]} {
        return [scan $digits [dict get {b %b o %o d %d h %x} $radix]]
    }
    return ""
}

# Assigns the bits of an expression to a target's bits, left to right.
proc ::qs::logic::connect {targets bits} {
    variable wires
    if {[llength $bits] == 1 && [lindex $bits 0 0] eq "fill"} {
        set bits [lrepeat [llength $targets] [list const [lindex $bits 0 1]]]
    } elseif {[llength $bits] == 1 && [lindex $bits 0 0] eq "num"} {
        set v [lindex $bits 0 1]
        set n [llength $targets]
        set bits {}
        for {set i [expr {$n - 1}]} {$i >= 0} {incr i -1} { lappend bits [list const [expr {($v >> $i) & 1}]] }
    }
    if {[llength $bits] != [llength $targets]} {
        foreach t $targets { dict set wires $t {none} }
        return
    }
    foreach t $targets b $bits { dict set wires $t $b }
}

# The target keys of a name and an optional selection in tokens from..to.
proc ::qs::logic::target_keys {name from to env} {
    if {$from > $to} { return [bits $name] }
    return [lmap b [select $name $from $to $env] {lindex $b 1}]
}

# A constant of the expression as a number (reset values); empty when it is none.
proc ::qs::logic::constant {from to env width} {
    set bits [expr_bits $from $to $env]
    if {[llength $bits] == 1 && [lindex $bits 0 0] eq "num"} { return [lindex $bits 0 1] }
    if {[llength $bits] == 1 && [lindex $bits 0 0] eq "fill"} {
        return [expr {[lindex $bits 0 1] ? (1 << $width) - 1 : 0}]
    }
    set v 0
    foreach b $bits {
        if {[lindex $b 0] ne "const"} { return "" }
        set v [expr {($v << 1) | [lindex $b 1]}]
    }
    return [expr {[llength $bits] > 0 ? $v : ""}]
}

# ---- Registers --------------------------------------------------------------------------------

# Condition classes: {clock NAME rise|fall}, {reset NAME LEVEL}, {pass} (the else of a reset),
# {other}.
proc ::qs::logic::classify {from to} {
    variable vhdl
    upvar #0 ::qs::hdl::T T ::qs::hdl::L L
    set w [lrange $L $from $to]
    if {$vhdl} {
        if {[llength $w] == 4 && [lindex $w 0] in {rising_edge falling_edge} && [lindex $w 1] eq "("} {
            return [list clock [lindex $w 2] [expr {[lindex $w 0] eq "rising_edge" ? "rise" : "fall"}]]
        }
        if {[regexp {^(\S+) ' event and (\S+) = '([01])'$} [join $w " "] -> a b level] && $a eq $b} {
            return [list clock $a [expr {$level ? "rise" : "fall"}]]
        }
        if {[llength $w] == 3 && [lindex $w 1] eq "=" && [lindex $w 2] in {'0' '1'}
                && [lindex $T $from 0] eq "id"} {
            return [list reset [lindex $w 0] [string index [lindex $w 2] 1]]
        }
        return {other}
    }
    if {[lindex $w 0] eq "(" && [closes $from $to]} {
        set w [lrange $w 1 end-1]
        incr from
    }
    if {[llength $w] == 1 && [lindex $T $from 0] eq "id"} { return [list reset [lindex $w 0] 1] }
    if {[llength $w] == 2 && [lindex $w 0] in {! ~}} { return [list reset [lindex $w 1] 0] }
    if {[llength $w] == 3 && [lindex $w 1] in {== ===}} {
        set v [number [lindex $w 2]]
        if {$v in {0 1}} { return [list reset [lindex $w 0] $v] }
    }
    return {other}
}

# Turns the assignments of one clocked process into registers. `clock` is the clock of a
# Verilog process ({name edge}); a VHDL process names its clock in its conditions.
proc ::qs::logic::make_registers {env {clock ""}} {
    variable assignments
    variable registers
    variable info
    variable wires
    set by_target {}
    foreach a $assignments { dict lappend by_target [lindex $a 0] $a }
    dict for {target list} $by_target {
        set reg [register_of $target $list $env $clock]
        if {$reg eq "" || ![dict exists $info $target]} {
            foreach k [bits $target] { dict set wires $k {none} }
            dict unset registers $target
            continue
        }
        dict set registers $target $reg
    }
}

proc ::qs::logic::register_of {target list env clock} {
    variable info
    upvar #0 ::qs::hdl::L L ::qs::hdl::T T
    if {![dict exists $info $target]} { return "" }
    lassign [dict get $info $target] width low
    set reset ""
    set next ""
    foreach a $list {
        lassign $a - ctx from to sliced
        if {$sliced || [lsearch -index 0 $ctx other] >= 0} { return "" }
        set clocks [lsearch -all -inline -index 0 $ctx clock]
        if {$clock ne ""} { set clocks [list [list clock {*}$clock]] }
        set resets [lsearch -all -inline -index 0 $ctx reset]
        if {[llength $resets] > 1 || [llength $clocks] > 1} { return "" }
        if {[llength $resets] == 1} {
            if {$reset ne ""} { return "" }
            set value [constant $from $to $env $width]
            if {$value eq ""} { return "" }
            set reset [list [lindex $resets 0 1] [lindex $resets 0 2] $value]
        } else {
            if {$next ne "" || [llength $clocks] != 1} { return "" }
            set next [list $from $to]
            set clocked [lindex $clocks 0]
        }
    }
    if {$next eq "" || ![info exists clocked]} { return "" }
    lassign $clocked - clk edge
    if {![dict exists $info $clk] || [lindex [dict get $info $clk] 3] ne "in"} { return "" }
    set r [dict create width $width low $low clock [pin_name "$clk {}"] edge $edge reset "" \
        active 0 value 0 step 0]
    if {$reset ne ""} {
        lassign $reset rname level value
        if {![dict exists $info $rname] || [lindex [dict get $info $rname] 3] ne "in"} { return "" }
        dict set r reset [pin_name "$rname {}"]
        dict set r active $level
        dict set r value [expr {$value & ((1 << $width) - 1)}]
    }
    # The next value: the register plus or minus a constant, the register itself, or an input.
    lassign $next from to
    set w [lrange $L $from $to]
    if {[llength $w] == 1 && [lindex $w 0] eq $target} { return $r }
    if {[llength $w] == 3 && [lindex $w 1] in {+ -}} {
        lassign $w x op y
        set other ""
        if {$x eq $target} { set other $y } elseif {$y eq $target && $op eq "+"} { set other $x }
        set n [number_or_int $other $env]
        if {$n ne "" && $n < 32768} {
            dict set r step [expr {$op eq "+" ? $n : -$n}]
            return $r
        }
        return ""
    }
    set bits [expr_bits $from $to $env]
    if {[llength $bits] == 1 && $width == 1 && [lindex $bits 0 0] eq "ref"} {
        lassign [lindex $bits 0] - key inv
        if {[dict exists $info [lindex $key 0]] && [lindex [dict get $info [lindex $key 0]] 3] eq "in"} {
            return [dict create low $low follow [pin_name $key] invert $inv]
        }
    }
    return ""
}

proc ::qs::logic::number_or_int {text env} {
    if {[dict exists $env $text] && [string is wideinteger -strict [dict get $env $text]]} {
        return [dict get $env $text]
    }
    if {[string match '*' $text]} { return [expr {$text eq "'1'" ? 1 : ""}] }
    return [number $text]
}

# ---- VHDL -------------------------------------------------------------------------------------

proc ::qs::logic::read_vhdl {name entity env} {
    variable assignments
    upvar #0 ::qs::hdl::T T ::qs::hdl::L L ::qs::hdl::n n
    set start -1
    for {set k 0} {$k + 3 < $n} {incr k} {
        if {[lindex $L $k] eq "architecture" && [lindex $L [expr {$k + 1}]] eq [string tolower $name]
                && [lindex $L [expr {$k + 2}]] eq "of" && [lindex $L [expr {$k + 3}]] eq $entity} {
            set start [expr {$k + 4}]
        }
    }
    if {$start < 0} return
    set end $n
    for {set k $start} {$k < $n} {incr k} {
        if {[lindex $L $k] in {architecture package configuration entity}
                && [lindex $L [expr {$k - 1}]] eq ";"} { set end $k; break }
    }
    for {set k $start} {$k < $end} {incr k} {
        set w [lindex $L $k]
        if {$w eq "process" && [lindex $L [expr {$k - 1}]] ne "end"} {
            set b $k
            while {$b < $end && [lindex $L $b] ne "begin"} { incr b }
            set assignments {}
            set stop [vhdl_seq [expr {$b + 1}] $end {} {end}]
            make_registers $env
            set k [expr {[::qs::hdl::statement_end $stop]}]
            continue
        }
        # A concurrent assignment: a name (maybe selected) then "<=" at the start of a statement.
        if {[lindex $T $k 0] eq "id" && [lindex $L [expr {$k - 1}]] in {; begin :}} {
            set j [expr {$k + 1}]
            set sel_from 0
            set sel_to -1
            if {[lindex $L $j] eq "("} {
                set close [bracket_end $j $end]
                set sel_from [expr {$j + 1}]
                set sel_to [expr {$close - 1}]
                set j [expr {$close + 1}]
            }
            if {[lindex $L $j] eq "<="} {
                set stmt [::qs::hdl::statement_end $j]
                set targets [target_keys $w $sel_from $sel_to $env]
                if {[lsearch [lrange $L $j $stmt] when] >= 0} {
                    connect $targets {}
                } else {
                    connect $targets [expr_bits [expr {$j + 1}] [expr {$stmt - 1}] $env]
                }
                set k $stmt
            }
        }
    }
}

proc ::qs::logic::bracket_end {k end} {
    upvar #0 ::qs::hdl::L L
    set d 0
    for {set j $k} {$j < $end} {incr j} {
        set w [lindex $L $j]
        if {$w eq "("} { incr d } elseif {$w eq ")"} { if {[incr d -1] == 0} { return $j } }
    }
    return $end
}

# Sequential statements from k until one of `stop` opens a statement; answers its index.
proc ::qs::logic::vhdl_seq {k end ctx stop} {
    variable assignments
    upvar #0 ::qs::hdl::T T ::qs::hdl::L L
    while {$k < $end} {
        set w [lindex $L $k]
        if {$w in $stop} { return $k }
        switch -- $w {
            if {
                set branch_ctx $ctx
                set last ""
                while {[lindex $L $k] in {if elsif}} {
                    set then $k
                    while {$then < $end && [lindex $L $then] ne "then"} { incr then }
                    set last [classify [expr {$k + 1}] [expr {$then - 1}]]
                    set k [vhdl_seq [expr {$then + 1}] $end [concat $ctx [list $last]] {elsif else end}]
                }
                if {[lindex $L $k] eq "else"} {
                    set class [expr {[lindex $last 0] eq "reset" ? {pass} : {other}}]
                    set k [vhdl_seq [expr {$k + 1}] $end [concat $ctx [list $class]] {end}]
                }
                # end if ;
                set k [expr {[::qs::hdl::statement_end $k] + 1}]
            }
            case - for - while - loop {
                # Whatever these assign depends on more than a clock and a reset.
                set depth 0
                for {} {$k < $end} {incr k} {
                    set x [lindex $L $k]
                    if {$x in {case loop} && [lindex $L [expr {$k - 1}]] ne "end"} { incr depth }
                    if {$x eq "end" && [lindex $L [expr {$k + 1}]] in {case loop}} {
                        incr depth -1
                        if {$depth <= 0} break
                    }
                    if {[lindex $T $k 0] eq "id" && [lindex $L [expr {$k + 1}]] eq "<="} {
                        lappend assignments [list $x [concat $ctx {{other}}] $k $k 0]
                    }
                }
                set k [expr {[::qs::hdl::statement_end $k] + 1}]
            }
            default {
                set stmt [::qs::hdl::statement_end $k]
                set j [expr {$k + 1}]
                set sliced 0
                if {[lindex $L $j] eq "("} {
                    set j [expr {[bracket_end $j $end] + 1}]
                    set sliced 1
                }
                if {[lindex $T $k 0] eq "id" && [lindex $L $j] in {<= :=}} {
                    set c $ctx
                    if {[lindex $L $j] eq ":="} { lappend c {other} }
                    lappend assignments [list $w $c [expr {$j + 1}] [expr {$stmt - 1}] $sliced]
                }
                set k [expr {$stmt + 1}]
            }
        }
    }
    return $k
}

# ---- Verilog ----------------------------------------------------------------------------------

proc ::qs::logic::read_verilog {module env} {
    variable assignments
    upvar #0 ::qs::hdl::T T ::qs::hdl::L L ::qs::hdl::n n
    set start -1
    for {set k 0} {$k + 1 < $n} {incr k} {
        if {[lindex $L $k] in {module macromodule} && [lindex $L [expr {$k + 1}]] eq $module} {
            set start [expr {$k + 2}]
        }
    }
    if {$start < 0} return
    set end $n
    for {set k $start} {$k < $n} {incr k} { if {[lindex $L $k] eq "endmodule"} { set end $k; break } }
    for {set k $start} {$k < $end} {incr k} {
        set w [lindex $L $k]
        if {$w eq "assign"} {
            set stmt [::qs::hdl::statement_end $k]
            set eq -1
            for {set j $k} {$j < $stmt} {incr j} { if {[lindex $L $j] eq "="} { set eq $j; break } }
            set name [lindex $L [expr {$k + 1}]]
            if {$eq > $k + 1 && [dict exists $::qs::logic::info $name]} {
                set targets [target_keys $name [expr {$k + 3}] [expr {$eq - 2}] $env]
                connect $targets [expr_bits [expr {$eq + 1}] [expr {$stmt - 1}] $env]
            }
            set k $stmt
            continue
        }
        if {$w in {always always_ff} && [lindex $L [expr {$k + 1}]] eq "@"} {
            set open [expr {$k + 2}]
            set clocks {}
            set body [expr {$open + 1}]
            if {[lindex $L $open] eq "("} {
                set close [bracket_end $open $end]
                for {set j $open} {$j < $close} {incr j} {
                    if {[lindex $L $j] in {posedge negedge}} {
                        lappend clocks [list [lindex $L [expr {$j + 1}]] \
                            [expr {[lindex $L $j] eq "posedge" ? "rise" : "fall"}]]
                    }
                }
                set body [expr {$close + 1}]
            }
            set assignments {}
            set k [verilog_stmt $body $end {}]
            # The clock is the edge that no condition tests.
            set tested {}
            foreach a $assignments {
                foreach c [lindex $a 1] { if {[lindex $c 0] eq "reset"} { lappend tested [lindex $c 1] } }
            }
            set candidates {}
            foreach c $clocks { if {[lindex $c 0] ni $tested} { lappend candidates $c } }
            if {[llength $candidates] == 1} {
                make_registers $env [lindex $candidates 0]
            } else {
                set assignments [lmap a $assignments { lreplace $a 1 1 {{other}} }]
                make_registers $env
            }
            incr k -1
        }
    }
}

# One statement from k; answers the index after it.
proc ::qs::logic::verilog_stmt {k end ctx} {
    variable assignments
    upvar #0 ::qs::hdl::T T ::qs::hdl::L L
    if {$k >= $end} { return $end }
    set w [lindex $L $k]
    switch -- $w {
        begin {
            incr k
            if {[lindex $L $k] eq ":"} { incr k 2 }
            while {$k < $end && [lindex $L $k] ne "end"} {
                set next [verilog_stmt $k $end $ctx]
                if {$next <= $k} { set next [expr {$k + 1}] }
                set k $next
            }
            return [expr {$k + 1}]
        }
        if {
            set close [bracket_end [expr {$k + 1}] $end]
            set class [classify [expr {$k + 1}] $close]
            set k [verilog_stmt [expr {$close + 1}] $end [concat $ctx [list $class]]]
            if {[lindex $L $k] eq "else"} {
                set other [expr {[lindex $class 0] eq "reset" ? {pass} : {other}}]
                set k [verilog_stmt [expr {$k + 1}] $end [concat $ctx [list $other]]]
            }
            return $k
        }
        case - casex - casez - for - while - repeat - forever {
            set depth 0
            for {} {$k < $end} {incr k} {
                set x [lindex $L $k]
                if {$x in {case casex casez}} { incr depth }
                if {$x eq "endcase" && [incr depth -1] <= 0} { return [expr {$k + 1}] }
                if {[lindex $T $k 0] eq "id" && [lindex $L [expr {$k + 1}]] in {<= =}} {
                    lappend assignments [list $x [concat $ctx {{other}}] $k $k 0]
                }
                if {$depth == 0 && $x eq ";"} { return [expr {$k + 1}] }
            }
            return $k
        }
    }
    set stmt [::qs::hdl::statement_end $k]
    set j [expr {$k + 1}]
    set sliced 0
    if {[lindex $L $j] eq "\["} {
        while {$j < $stmt && [lindex $L $j] ne "\]"} { incr j }
        incr j
        set sliced 1
    }
    if {[lindex $T $k 0] eq "id" && [lindex $L $j] in {<= =}} {
        lappend assignments [list $w $ctx [expr {$j + 1}] [expr {$stmt - 1}] $sliced]
    }
    return [expr {$stmt + 1}]
}
